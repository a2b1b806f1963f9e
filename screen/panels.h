// The framed boxes drawn over the table at the end of a hand.
#pragma once

// The fanfare for a natural; returns after the key that closes it.
void ShowBlackjackPanel();
