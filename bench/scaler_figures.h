// SPDX-License-Identifier: GPL-2.0-or-later
// What the scaler alone costs, without a window or an X server: a whole new
// screen and a one-cell change at the sizes desktops give.
#pragma once

namespace bench {

void ScalerFigures();

}  // namespace bench
