/*
 * Collects lines in a string and moves them to a temporary file once the string outgrows its
 * limit. Replay reads them back from whichever place holds them and leaves the spool ready for new
 * lines. Count is the number added, against which Replay measures what it handed over.
 */
#include "Spool.h"

#include <algorithm>

Spool::~Spool () {
  if (File != nullptr) {
    std::fclose (File);
  }
}

void Spool::Add (const std::string &Line) {
  ++Count;
  if (File == nullptr) {
    Buffer += Line;
    Buffer += '\n';
    if (Buffer.size () > MostInMemory && !Unspillable) {
      Spill ();
    }
  } else if (!Failed && (std::fwrite (Line.data (), 1, Line.size (), File) != Line.size () ||
                         std::fputc ('\n', File) == EOF)) {
    Failed = true;
  }
}

void Spool::Replay (const std::function<void (const std::string &Line)> &Line) {
  size_t Handed = 0;
  if (File == nullptr) {
    size_t From = 0;
    for (size_t End; (End = Buffer.find ('\n', From)) != std::string::npos; From = End + 1) {
      Line (Buffer.substr (From, End - From));
      ++Handed;
    }
  } else {
    // What the file's buffer still held goes out now, or is lost.
    if (std::fflush (File) != 0) {
      Failed = true;
    }
    std::rewind (File);
    std::string Text;
    // A last line without its newline was cut short by a failed write; it is not handed over.
    for (int Character; (Character = std::fgetc (File)) != EOF;) {
      if (Character == '\n') {
        Line (Text);
        Text.clear ();
        ++Handed;
      } else {
        Text += static_cast<char> (Character);
      }
    }
    std::fclose (File);
    File = nullptr;
  }
  // With 5 lines added and 3 handed over, 2 are lost. The min keeps the subtraction from wrapping.
  if (Failed || Handed < Count) {
    LostLines += Count - std::min (Handed, Count);
  }
  Buffer.clear ();
  Count = 0;
  Failed = false;
}

void Spool::Spill () {
  File = std::tmpfile ();
  if (File == nullptr) {
    Unspillable = true; // no temporary file: the lines stay in memory
    return;
  }
  if (std::fwrite (Buffer.data (), 1, Buffer.size (), File) != Buffer.size ()) {
    Failed = true;
  }
  Buffer.clear ();
}
