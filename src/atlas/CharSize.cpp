/*
 * Defines the single cell table that the whole program shares.
 */
#include "atlas/CharSize.h"

TCharSizeArr CharSizes{};
