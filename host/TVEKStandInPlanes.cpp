// Planes: the user's aircraft and the other aircraft (slots 27-30, 43), and
// the questions a simulator asks about them each frame.
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct PlaneSlots {
    static void GetNthAircraftModel(int plane, char* path, char* fileName) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        std::pair<std::string, std::string> model;
        // Plane 0 is the user's aircraft, kept in its own fields and not in planeModels_. A plane
        // with no known model leaves the pair empty, so the library reads two empty strings.
        if (plane == 0) {
            model = {host->aircraftPath_, host->aircraftFile_};
        } else if (auto found = host->planeModels_.find(plane); found != host->planeModels_.end()) {
            model = found->second;
        }
        // Each buffer must have room for 256 bytes: up to 255 characters and the NUL. A null
        // buffer is skipped.
        CopyTruncated(path, model.first, kAircraftBufferSize);
        CopyTruncated(fileName, model.second, kAircraftBufferSize);
        // The casts make the record show the buffers as addresses instead of reading them as text.
        host->Record(TVEK_STANDIN_SLOT(getNthAircraftModel),
                     Join(plane, static_cast<void*>(path), static_cast<void*>(fileName)));
    }

    static void SetAircraftModel(int plane, const char* path, const char* fileName) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        const std::string p = path ? path : "", f = fileName ? fileName : "";
        if (plane == 0)
            host->SetUserAircraft(p, f);
        else
            host->planeModels_[plane] = {p, f};
        host->Record(TVEK_STANDIN_SLOT(setAircraftModel), Join(plane, path, fileName));
    }

    static int CountAircraft() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(countAircraft), {});
        // PlaneCount already applies a result set for this slot, so no further answer is needed
        // here.
        return host->PlaneCount();
    }
};

void FillPlaneSlots(TVEKHostHooks& h) {
    TVEK_STANDIN_NEUTRAL(h, drawAircraft);
    TVEK_STANDIN_NEUTRAL(h, reinitUsersPlane);
    h.getNthAircraftModel = &PlaneSlots::GetNthAircraftModel;
    h.setAircraftModel = &PlaneSlots::SetAircraftModel;
    h.countAircraft = &PlaneSlots::CountAircraft;
}

// Reads the count without recording a call, so AskAboutPlanes can use it without seeming to be the
// library asking.
int StandInHost::PlaneCount() const {
    std::intptr_t value;
    return ResultFor(TVEK_STANDIN_SLOT(countAircraft), value) ? static_cast<int>(value)
                                                              : kPlaneCount;
}

int StandInHost::AskAboutPlanes() {
    const int count = PlaneCount();
    const int handled = TVEKGetNumberPlanesToHandle(count, 0);
    // Starts at 1 because plane 0 is the user's. Both limits hold: with 5 planes, a library that
    // handles 8 is asked about planes 1 to 4, and one that handles 3 about 1 and 2. The library's
    // own number is returned uncut.
    for (int plane = 1; plane < handled && plane < count; ++plane) {
        char name[kPathBufferSize] = {};
        char path[kPathBufferSize] = {};
        TVEKUpdatePlaneNameAndPath(plane, name, path);
        // The buffers start zeroed, so a library that writes nothing leaves an empty path and the
        // plane keeps the model it had.
        if (!path[0]) continue;
        // strnlen keeps the read inside the buffer even if no NUL was written.
        const std::string model(path, strnlen(path, kPathBufferSize));
        const size_t slash = model.rfind('/');
        // Stores the full path and the file name after the last slash: "a/b/c.acf" gives "c.acf".
        // A path without a slash serves as both.
        planeModels_[plane] = {model, slash == std::string::npos ? model : model.substr(slash + 1)};
    }
    return handled;
}

std::string StandInHost::PlaneModel(int plane) const {
    const auto found = planeModels_.find(plane);
    return found == planeModels_.end() ? std::string() : found->second.first;
}

}  // namespace tvek_host
