// Graphics and the other pass-through slots: what a plugin's drawing would
// put on the screen.
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct GraphicsSlots {
    // A pass-through slot's function is called with the export's arguments and
    // its result is read as whatever the export returns: returning both an
    // integer and a float puts a value in the integer and the floating-point
    // result registers alike, so every export reads 0 unless told otherwise.
    struct PassThroughResult {
        std::intptr_t integer;
        float real;
    };

    template <int Slot>
    static PassThroughResult PassThrough() {
        StandInHost* host = StandInHost::Current();
        PassThroughResult result{0, 0.0f};
        if (!host) return result;
        host->Record(Slot, {});
        host->ResultFor(Slot, result.integer);
        host->FloatResultFor(Slot, result.real);
        return result;
    }

    template <size_t... N>
    static void FillWithPassThroughs(TVEKHostHooks& hooks, std::index_sequence<N...>) {
        const TVEKHostPassThrough_f slots[] = {
            reinterpret_cast<TVEKHostPassThrough_f>(&PassThrough<static_cast<int>(N) + 1>)...};
        static_assert(sizeof slots == TVEK_HOST_HOOKS_SIZE - offsetof(TVEKHostHooks, getScreenSize));
        std::memcpy(reinterpret_cast<char*>(&hooks) + offsetof(TVEKHostHooks, getScreenSize),
                    slots, sizeof slots);
    }

    static void DrawTranslucentDarkBox(int left, int top, int right, int bottom) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(drawTranslucentDarkBox), Join(left, top, right, bottom));
        host->Drew({DrawnItem::kBox, left, top, right, bottom, {}, {}, 0});
    }

    // Records x, y, the text and the font; answers one line drawn.
    static int DrawString(const float* color, int x, int y, const char* text, const int*,
                          int font) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(drawString), Join(x, y, text, font));
        DrawnItem item{DrawnItem::kString, x, y, 0, 0, text ? text : "", {1.0f, 1.0f, 1.0f}, font};
        if (color) std::copy(color, color + 3, item.color.begin());
        host->Drew(std::move(item));
        return SlotSupport::Answer(*host, TVEK_STANDIN_SLOT(drawString), 1);
    }
};

void FillGraphicsSlots(TVEKHostHooks& h) {
    GraphicsSlots::FillWithPassThroughs(h, std::make_index_sequence<TVEK_HOST_HOOKS_SLOT_COUNT>());
    h.drawTranslucentDarkBox =
        reinterpret_cast<TVEKHostPassThrough_f>(&GraphicsSlots::DrawTranslucentDarkBox);
    h.drawString = reinterpret_cast<TVEKHostPassThrough_f>(&GraphicsSlots::DrawString);
    TVEK_STANDIN_NEUTRAL(h, getMagneticVariation);
}

}  // namespace tvek_host
