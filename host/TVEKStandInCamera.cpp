// The camera: slot 26 reports it, and each frame proposes it to the library.
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct CameraSlots {
    static void ReadCameraPosition(float* x, float* y, float* z, float* pitch, float* heading,
                                   float* roll, float* zoom) {
        StandInHost* host = StandInHost::Current();
        float* const out[] = {x, y, z, pitch, heading, roll, zoom};
        for (size_t i = 0; i < std::size(out); ++i)
            if (out[i]) *out[i] = host ? host->camera_[i] : 0.0f;
        if (host)
            host->Record(TVEK_STANDIN_SLOT(readCameraPosition),
                         Join(x, y, z, pitch, heading, roll, zoom));
    }
};

void FillCameraSlots(TVEKHostHooks& h) { h.readCameraPosition = &CameraSlots::ReadCameraPosition; }

void StandInHost::ProposeCamera() {
    // The host proposes its camera as it stands; a plugin may move it.
    CameraValues proposed = camera_;
    cameraHookResult_ = TVEKCameraHook(&proposed[0], &proposed[1], &proposed[2], &proposed[3],
                                       &proposed[4], &proposed[5], &proposed[6]);
    if (cameraHookResult_ == 0) camera_ = proposed;
}

}  // namespace tvek_host
