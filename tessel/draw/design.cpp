#include "tessel/draw/design.h"

#include <cstdlib>
#include <cstring>

namespace xf {

Design& design_ref() {
    static Design design;
    return design;
}

int render_mode_from_name(const char* name) {
    if (name == nullptr) return kRenderRetained;
    if (std::strcmp(name, "immediate") == 0) return kRenderImmediate;
    if (std::strcmp(name, "dirty") == 0) return kRenderDirty;
    return kRenderRetained;
}

int& render_mode_state() {
    // The environment is read once, under the thread-safe initialisation of
    // the static; later changes of TESSEL_RENDER_MODE have no effect.
    static int mode = render_mode_from_name(std::getenv("TESSEL_RENDER_MODE"));
    return mode;
}

bool& prerender_state() {
    static bool prerender = false;
    return prerender;
}

}  // namespace xf
