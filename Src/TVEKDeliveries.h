// Deliveries: asynchronous results on their way to the plugin that asked for
// them, held back while it is disabled and released once it has gone.
#pragma once

#include <TVEK/TVEKDefs.h>

// An asynchronous result on its way to the plugin that asked for it. Lists are
// doubly linked and not circular: a list's first delivery points back at the
// list's head. The derived class frees itself in DeliverToPlugin, which is the
// last use of a delivery; there is deliberately no virtual destructor.
class TVEKDelivery {
public:
    // false: the plugin is present, enabled and current: hand the result over.
    // true: the plugin has gone: release the result without calling it.
    virtual void DeliverToPlugin(bool pluginGone) = 0;

    int plugin = TVEK_NO_PLUGIN_ID;
    TVEKDelivery* next = nullptr;
    TVEKDelivery* prev = nullptr;

    // Links this delivery in right behind head.
    void LinkAfter(TVEKDelivery* head);
    // Links the neighbours to each other; this delivery ends with null links.
    void Unlink();

protected:
    TVEKDelivery() = default;
    ~TVEKDelivery() = default;
    TVEKDelivery(const TVEKDelivery&) = default;
    TVEKDelivery& operator=(const TVEKDelivery&) = default;
};

// The fixed first element of a delivery list. A head lives inside its plugin's
// record, and records never move, so the first delivery's back link stays good.
class TVEKDeliveryHead final : public TVEKDelivery {
public:
    TVEKDeliveryHead() = default;
    TVEKDeliveryHead(const TVEKDeliveryHead&) = delete;
    TVEKDeliveryHead& operator=(const TVEKDeliveryHead&) = delete;
    ~TVEKDeliveryHead() = default;

    void DeliverToPlugin(bool) override {}
    bool Empty() const { return next == nullptr; }
    // Unlinks and returns the first delivery, or null.
    TVEKDelivery* PopFront();
};

// Deliveries whose plugin was unloaded before their result arrived.
extern TVEKDeliveryHead orphaned;

// Attaches a new delivery, whose plugin is set, to that plugin's pending
// list. Called before the host is asked to start the work, since the host
// may answer at once.
void TVEKQueueDelivery(TVEKDelivery* delivery);
// The delivery's result has arrived: hands it to its plugin, holds it back
// while the plugin is disabled, or lets it release itself.
void TVEKSendDelivery(TVEKDelivery* delivery);
