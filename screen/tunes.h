// The speaker's tunes.
#pragma once

void BrokeTune();
