#pragma once
// A text: a byte string, copied on assignment; two texts are equal when they
// hold the same bytes.

#include <string>

namespace firedemo {

using Text = std::string;

}  // namespace firedemo
