// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/resource_formats.h"

namespace alvora {

namespace {

// A bounded little-endian reader: every read checks the remaining bytes first and a failed read
// sticks, so a parser can read on and test once.
class Reader {
 public:
  Reader(const void* data, size_t size) : data_(static_cast<const BYTE*>(data)), size_(size) {}

  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }
  bool at_end() const { return offset_ >= size_; }

  // Low byte first: the bytes 34 12 give 0x1234. A failed read gives 0 and leaves the offset where
  // it was.
  WORD Word() {
    if (!Need(2)) return 0;
    WORD value = static_cast<WORD>(data_[offset_] | (data_[offset_ + 1] << 8));
    offset_ += 2;
    return value;
  }
  // The two reads are separate statements because the low word must be taken first; within one
  // expression their order would be unspecified.
  DWORD Dword() {
    DWORD low = Word();
    DWORD high = Word();
    return low | (high << 16);
  }
  short Short() { return static_cast<short>(Word()); }

  // Reads up to and including the zero unit. When the data ends before it, the units read so far
  // are returned and ok() turns false.
  std::u16string Text() {
    std::u16string text;
    for (;;) {
      if (!Need(2)) return text;
      WORD unit = Word();
      if (unit == 0) return text;
      text += static_cast<char16_t>(unit);
    }
  }

  NameOrOrdinal NameOrOrd() {
    NameOrOrdinal field;
    if (!Need(2)) return field;
    // Looks at the first unit without moving past it: 0xFFFF marks a number in the next word,
    // while any other value already belongs to the text, and 0 is an empty text.
    WORD first = static_cast<WORD>(data_[offset_] | (data_[offset_ + 1] << 8));
    if (first == 0xFFFF) {
      Word();
      field.is_ordinal = true;
      field.ordinal = Word();
    } else {
      field.text = Text();
    }
    return field;
  }

  void Bytes(size_t count, std::vector<BYTE>* out) {
    if (!Need(count)) return;
    out->assign(data_ + offset_, data_ + offset_ + count);
    offset_ += count;
  }

  void AlignTo4() {
    // Counted from the start of the data: 18 becomes 20, and 20 stays.
    size_t aligned = (offset_ + 3) & ~static_cast<size_t>(3);
    // Padding past the last byte is allowed only where nothing more is read.
    offset_ = aligned;
  }

 private:
  bool Need(size_t count) {
    // The offset is compared first because AlignTo4 may have moved it past the end, where size_ -
    // offset_ would wrap to a huge count.
    if (!ok_ || offset_ > size_ || size_ - offset_ < count) ok_ = false;
    return ok_;
  }

  const BYTE* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// Items of one menu level up to and including the one marked kMenuEnd. The depth bound keeps a
// hostile template from recursing without end.
bool ParseMenuLevel(Reader& reader, int depth, std::vector<MenuTemplateItem>* out) {
  if (depth > 16) return false;
  for (;;) {
    MenuTemplateItem item;
    item.flags = reader.Word();
    if (!(item.flags & kMenuPopup)) item.id = reader.Word();
    item.text = reader.Text();
    if (!reader.ok()) return false;
    if (item.flags & kMenuPopup) {
      if (!ParseMenuLevel(reader, depth + 1, &item.items)) {
        // The popup is kept with the items read before the failure, so out may hold a partial tree
        // when the answer is false.
        out->push_back(std::move(item));
        return false;
      }
    }
    bool last = item.flags & kMenuEnd;
    out->push_back(std::move(item));
    if (last) return true;
  }
}

}  // namespace

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  if (!data || !out) return false;
  Reader reader(data, size);
  out->style = reader.Dword();
  out->ex_style = reader.Dword();
  WORD count = reader.Word();
  out->x = reader.Short();
  out->y = reader.Short();
  out->cx = reader.Short();
  out->cy = reader.Short();
  out->menu = reader.NameOrOrd();
  out->window_class = reader.NameOrOrd();
  out->caption = reader.Text();
  // Only a template with this style bit carries the font fields; without it, out keeps the values
  // it had.
  if (out->style & kDialogStyleSetFont) {
    out->point_size = reader.Word();
    out->typeface = reader.Text();
  }
  out->items.clear();
  for (WORD i = 0; i < count && reader.ok(); ++i) {
    reader.AlignTo4();
    DialogItem item;
    item.style = reader.Dword();
    item.ex_style = reader.Dword();
    item.x = reader.Short();
    item.y = reader.Short();
    item.cx = reader.Short();
    item.cy = reader.Short();
    item.id = reader.Word();
    item.window_class = reader.NameOrOrd();
    item.text = reader.NameOrOrd();
    WORD extra = reader.Word();
    reader.Bytes(extra, &item.creation_data);
    // An item cut short is dropped whole; those before it stay in out though the answer is false.
    if (!reader.ok()) break;
    out->items.push_back(std::move(item));
  }
  return reader.ok();
}

bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>* out) {
  if (!data || !out) return false;
  Reader reader(data, size);
  WORD version = reader.Word();
  WORD header_size = reader.Word();
  out->clear();
  // A failed read also gives zeros, so ok() must be tested along with the two words.
  if (!reader.ok() || version != 0 || header_size != 0) return false;
  return ParseMenuLevel(reader, 0, out);
}

bool ParseMenuBarTemplate(const void* data, size_t size, MenuBarTemplate* out) {
  if (!data || !out) return false;
  Reader reader(data, size);
  out->menu_id = reader.Word();
  WORD count = reader.Word();
  out->buttons.clear();
  // After the 4-byte header each button takes seven words, 14 bytes: 32 bytes hold two, so a count
  // of 3 is refused before any button is read. ok() comes first, since size - 4 would wrap for
  // shorter data.
  if (!reader.ok() || count > (size - 4) / 14) return false;
  for (WORD i = 0; i < count; ++i) {
    MenuBarButton button;
    button.image = reader.Word();
    button.command = reader.Word();
    button.state = reader.Word();
    button.style = reader.Word();
    button.string_id = reader.Word();
    button.reserved = reader.Word();
    button.popup_index = reader.Word();
    if (!reader.ok()) return false;
    out->buttons.push_back(button);
  }
  return true;
}

}  // namespace alvora
