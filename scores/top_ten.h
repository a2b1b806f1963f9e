// SPDX-License-Identifier: GPL-2.0-or-later
// The TOP TEN window.
#pragma once

void ShowTopTen();
