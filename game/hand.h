// One hand without a natural, from the first hit question to "Another Hand?".
#pragma once

void PlayHand();
