// The deck, its shuffle and the deal.
#pragma once

// Clears the table, shuffles a fresh deck and deals and shows both opening
// hands, the dealer's second card face down.
void ShowOpeningDeal();
