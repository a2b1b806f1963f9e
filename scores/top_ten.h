// The TOP TEN window.
#pragma once

void ShowTopTen();
