// SPDX-License-Identifier: GPL-2.0-or-later
// The game's main routine.
#pragma once

// Plays the whole game on the started console; returns the exit code of the
// normal end. Other ends (break, fatal error) leave as pc::ProgramExit.
int RunGame();
