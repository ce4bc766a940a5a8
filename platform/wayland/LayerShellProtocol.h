// The generated layer-shell interface names an argument `namespace`, a C++ keyword.
#pragma once

#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
