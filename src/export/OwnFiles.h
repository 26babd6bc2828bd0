#pragma once
// Whether a file in the way of an output is one that Glyphloom wrote, and so
// one that a run may replace without --force: an atlas being made again. A
// file of anyone else's is never replaced unasked.

#include <string>

// A PNG image whose Software text says Glyphloom (every page and preview
// has it); or a descriptor, of any form, that names such a page in its
// folder.
bool WrittenByGlyphloom(const std::string& path);

// The grid's image file N as a save writes it: a BMP with N.crd and N.txt
// beside it, the cell table and the listing of that table; or a grid whose
// PNG (N's sibling .png) is Glyphloom's.
bool GridWrittenByGlyphloom(const std::string& imageName);

// Whether the depfile at `depfile` names `path` as one of the files its
// build made: the record an earlier run left of the set it wrote.
bool MadeByDepfileRule(const std::string& depfile, const std::string& path);
