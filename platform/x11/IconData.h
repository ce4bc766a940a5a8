// The program's icon (resource 128) as PNG images, generated from src/res/icon.
#pragma once

#include <cstddef>

namespace kestrio::x11 {

extern const unsigned char kIcon16Png[];
extern const std::size_t kIcon16PngSize;
extern const unsigned char kIcon32Png[];
extern const std::size_t kIcon32PngSize;

}  // namespace kestrio::x11
