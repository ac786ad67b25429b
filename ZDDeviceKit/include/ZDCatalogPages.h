#pragma once
// The setting pages of a scanner's description catalogue, in the order they are read. The kit's
// offline device answers from them and the program's command model loads them, so both take the
// list from here. Constants only (no symbol leaves the kit); usable from any thread.

namespace ZDCatalog {

constexpr const char *kPageNames[] = {
    "Page Exposure Settings", "Page Global Settings", "Page Device Settings", "Page Image Save",
    "Page Interface",         "Page Other",           "Page Prefix Suffix",   "Page Scanning Options",
    "1D",                     "2D",                   "Postal",               "OCR"};

} // namespace ZDCatalog
