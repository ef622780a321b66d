// The meter runs all day: what its start leaves behind and never uses again is given back
// once the figure has been drawn.
//   [X] fontconfig's configuration (its rules and the list of every installed face, some
//       140 KB of heap), needed only to match a font: the label's once, the question's while
//       it is asked; an empty configuration stands in between
//   [X] the heap pages that frees
//   [X] the stack pages of the start's deepest calls (fontconfig reading its files)
#pragma once

namespace dialmeter::x11 {

// Once, after the label's font is open and its text drawn. Later calls do nothing.
void give_back_start_up_memory();

// Held while fonts may be matched (the question box): the desktop's fontconfig configuration
// is loaded again, and let go of again at the end.
class FontMatching {
  public:
    FontMatching();
    ~FontMatching();
    FontMatching(const FontMatching&) = delete;
    FontMatching& operator=(const FontMatching&) = delete;

  private:
    bool reloaded_ = false;
};

}  // namespace dialmeter::x11
