// Plugins and the log: paths, versions, the log, the host's messages, the
// reload and loading texts, the assertion handler and data files.
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct PluginSlots {
    static void GetSystemPath(char* path) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The library's buffer must hold 512 bytes; a longer path is cut to 511 characters and a
        // NUL. The copy comes before the record, so an observer of the call finds the path in
        // place.
        CopyTruncated(path, host->systemPath_, kPathBufferSize);
        host->Record(TVEK_STANDIN_SLOT(getSystemPath), Join(static_cast<void*>(path)));
    }

    static void GetPrefsPath(char* path) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        CopyTruncated(path, host->prefsPath_, kPathBufferSize);
        host->Record(TVEK_STANDIN_SLOT(getPrefsPath), Join(static_cast<void*>(path)));
    }

    static void GetVersions(int* hostVersion, int* hostID) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Either pointer may be null on its own; the other value is still delivered.
        if (hostVersion) *hostVersion = host->hostVersion_;
        if (hostID) *hostID = host->hostID_;
        host->Record(TVEK_STANDIN_SLOT(getVersions), Join(hostVersion, hostID));
    }

    // Goes to the log alone. Unlike the other functions here it leaves no call record.
    static void DebugString(const char* text) {
        if (StandInHost* host = StandInHost::Current()) host->AppendLog(text);
    }

    static void ReceiveMessage(int sender, int message, void* param) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        std::string text = Join(sender, message, param);
        // Must come before the record, which moves the text away. The message list and the call
        // record therefore hold the same wording.
        host->AppendMessage(text);
        host->Record(TVEK_STANDIN_SLOT(receiveMessage), std::move(text));
    }
};

void FillPluginSlots(TVEKHostHooks& h) {
    // These five slots only record their arguments and answer 0, false or null unless a result is
    // set, so no data file is read or written.
    TVEK_STANDIN_NEUTRAL(h, showReloadDialog);
    TVEK_STANDIN_NEUTRAL(h, showLoadingText);
    TVEK_STANDIN_NEUTRAL(h, assertionHandler);
    TVEK_STANDIN_NEUTRAL(h, loadDataFile);
    TVEK_STANDIN_NEUTRAL(h, saveDataFile);
    h.getSystemPath = &PluginSlots::GetSystemPath;
    h.getPrefsPath = &PluginSlots::GetPrefsPath;
    h.getVersions = &PluginSlots::GetVersions;
    h.debugString = &PluginSlots::DebugString;
    h.receiveMessage = &PluginSlots::ReceiveMessage;
}

}  // namespace tvek_host
