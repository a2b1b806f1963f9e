// Nested text windows, each saving the screen beneath it.
#pragma once

void InitWindows();
void CloseWindow();
