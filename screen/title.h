// The animated title that opens the game.
#pragma once

void RunTitleSequence();
