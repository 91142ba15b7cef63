// Handles, kinds, selection and deletion rules, the stock objects and device capabilities.
// Built for both platforms.
#include "gdi_test_util.h"
#include "support/test_platform.h"

namespace {

// What DeleteObject answers for a stock object; the object stays usable either way.
bool StockDeletionAnswersTrue() {
  // Callers compare this with the answer of DeleteObject and then check separately that the handle
  // still has a type, since TRUE here does not mean the object is gone.
  return KNOWN_DIFFERENCE(Win32, "DeleteObject of a stock object answers TRUE and leaves it alive; the device "
                                 "answers FALSE");
}

// DeleteObject of an object selected into a DC: the documentation and the device refuse it and
// it stays.
bool SelectedDeletionIsDeferred() {
  // Callers must branch on this after deselecting: when it is true the handle is already dead and
  // a second DeleteObject fails, otherwise the object is still theirs to delete.
  return KNOWN_DIFFERENCE(Win32, "Wine's DeleteObject of a selected bitmap or font answers TRUE and deletes it once "
                                 "it is deselected; the documentation and the device refuse it");
}

}  // namespace

TEST_F(GdiTest, NewMemoryDcHoldsTheStockMonochromeBitmap) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  HGDIOBJ held = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP info{};
  // GetObjectW returns the number of bytes written, so equality with the structure's size shows
  // that all the fields checked below were filled.
  EXPECT_EQ(GetObjectW(held, sizeof(info), &info), int(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 1) << "stock bitmap width";
  EXPECT_EQ(info.bmHeight, 1) << "stock bitmap height";
  EXPECT_EQ(info.bmBitsPixel, 1) << "stock bitmap depth";
  EXPECT_EQ(DeleteObject(held) != FALSE, StockDeletionAnswersTrue()) << "deleting the stock bitmap";
  EXPECT_EQ(GetObjectType(held), DWORD(OBJ_BITMAP)) << "the stock bitmap stays";
  // A second DC holds the very same stock bitmap.
  HDC other = CreateCompatibleDC(dc);
  // Handle equality, not just equal properties, shows that the stock bitmap is shared. Deleting
  // one DC must therefore leave it usable for the other.
  EXPECT_EQ(GetCurrentObject(other, OBJ_BITMAP), held);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiTest, SelectionReturnsWhatItDisplacedAndGuardsDeletion) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bm = Make565(4, 4);
  // The displaced stock bitmap is kept because selecting it back is how bm is released from this
  // DC later.
  HGDIOBJ stock = SelectObject(a, bm);
  EXPECT_EQ(GetObjectType(stock), DWORD(OBJ_BITMAP));
  // The refusal leaves b with its own stock bitmap, so b can be used for the second attempt below.
  EXPECT_EQ(SelectObject(b, bm), nullptr) << "a bitmap lives in one DC at a time";
  const bool deferred = SelectedDeletionIsDeferred();
  EXPECT_EQ(DeleteObject(bm) != FALSE, deferred) << "deleting a selected bitmap";
  EXPECT_EQ(GetObjectType(bm), DWORD(OBJ_BITMAP)) << "still selected, the bitmap lives";
  // The displaced handle is returned even when its deletion is pending, in which case it dies with
  // this very call.
  EXPECT_EQ(SelectObject(a, stock), bm) << "selecting back displaces the bitmap";
  if (deferred) {
    EXPECT_EQ(GetObjectType(bm), 0u) << "deselected, the bitmap is gone";
    EXPECT_EQ(SelectObject(b, bm), nullptr);
    EXPECT_TRUE(DeleteDC(b));
  } else {
    EXPECT_NE(SelectObject(b, bm), nullptr) << "free again, it can go into the other DC";
    // The bitmap is still selected here, so the DeleteObject that follows succeeds only if
    // deleting the DC let go of it.
    EXPECT_TRUE(DeleteDC(b)) << "deleting the DC releases the bitmap";
    EXPECT_TRUE(DeleteObject(bm));
  }
  // Both branches arrive with bm destroyed, one by deselection and one by an explicit delete, so
  // the same check holds for each.
  EXPECT_FALSE(DeleteObject(bm)) << "a deleted handle is stale";
  EXPECT_TRUE(DeleteDC(a));
}

TEST_F(GdiTest, StaleAndWrongKindHandlesFailCleanly) {
  HBITMAP bm = Make565(2, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // The bitmap is deleted before the table is built, so its rows see a handle that was once valid,
  // unlike the made-up one in the last row.
  EXPECT_TRUE(DeleteObject(bm));
  RECT rc = {0, 0, 1, 1};
  struct Case {
    const char* what;
    // The GDI calls run while the table is initialised, in the order written; the loop below only
    // reports. The DC and the brush must stay alive until then, as most rows pass a live handle of
    // the wrong kind.
    bool result;
  } cases[] = {
      {"select a stale bitmap", SelectObject(dc, bm) == nullptr},
      {"type of a stale bitmap", GetObjectType(bm) == 0},
      {"GetObjectW of a stale bitmap", GetObjectW(bm, sizeof(BITMAP), nullptr) == 0},
      {"DeleteDC of a bitmap", !DeleteDC(reinterpret_cast<HDC>(brush))},
      {"select into a brush", SelectObject(reinterpret_cast<HDC>(brush), brush) == nullptr},
      {"FillRect with a DC as brush",
       (FillRect(dc, &rc, reinterpret_cast<HBRUSH>(dc)) != 0) ==
           KNOWN_DIFFERENCE(Win32, "Wine's FillRect answers success for a handle that is no brush; the device "
                                   "fails it")},
      {"BitBlt from a brush", !BitBlt(dc, 0, 0, 1, 1, reinterpret_cast<HDC>(brush), 0, 0, SRCCOPY)},
      {"GetPixel on a null DC", GetPixel(nullptr, 0, 0) == CLR_INVALID},
      {"CreateCompatibleDC of a bitmap", CreateCompatibleDC(reinterpret_cast<HDC>(brush)) == nullptr},
      {"made-up handle", GetObjectType(reinterpret_cast<HGDIOBJ>(0x1234)) == 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.result) << c.what;
  EXPECT_TRUE(DeleteObject(brush));
  // The DC is deleted exactly once on either path: by DeleteObject where that works, otherwise by
  // DeleteDC after the refusal.
  if (KNOWN_DIFFERENCE(Win32, "Wine's DeleteObject deletes a DC as DeleteDC does; the device refuses a DC")) {
    EXPECT_TRUE(DeleteObject(dc));
    EXPECT_EQ(GetObjectType(dc), 0u);
  } else {
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_TRUE(DeleteDC(dc));
  }
}

TEST_F(GdiTest, StockObjectsAreNotCountedNorDeletable) {
  const int stock[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, SYSTEM_FONT};
  // Taken before any stock object is fetched, so the final comparison catches both a fetch that
  // raises the count and a delete that answers TRUE and lowers it.
  const long before = testplatform::LiveGdiObjects();
  const bool stockAnswer = StockDeletionAnswersTrue();
  for (int index : stock) {
    HGDIOBJ h = GetStockObject(index);
    ASSERT_NE(h, nullptr) << "stock object " << index;
    EXPECT_EQ(GetObjectType(h), DWORD(index == SYSTEM_FONT ? OBJ_FONT : OBJ_BRUSH)) << "stock object " << index;
    EXPECT_EQ(DeleteObject(h) != FALSE, stockAnswer) << "stock object " << index;
    EXPECT_NE(GetObjectType(h), 0u) << "stock object " << index << " stays";
  }
  EXPECT_EQ(testplatform::LiveGdiObjects(), before);
}

TEST_F(GdiTest, LiveCountsFollowCreationAndDeletion) {
  const DWORD kinds[] = {OBJ_DC, OBJ_BITMAP, OBJ_BRUSH, OBJ_FONT};
  long start[4];
  // Other objects may already be alive, so only the change from this baseline is checked,
  // separately for each kind.
  for (int i = 0; i < 4; ++i) start[i] = testplatform::LiveGdiObjects(kinds[i]);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(3, 3, 1, 1, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  LOGFONTW lf{};
  lf.lfHeight = -11;
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, nullptr);
  // The new DC also holds a stock bitmap and a stock font, yet each kind must rise by exactly one:
  // stock objects do not count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(testplatform::LiveGdiObjects(kinds[i]), start[i] + 1) << "kind " << kinds[i];
  HGDIOBJ oldFont = SelectObject(dc, font);
  EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT)) << "a new DC holds the system font";
  LOGFONTW back{};
  EXPECT_EQ(GetObjectW(font, sizeof(back), &back), int(sizeof(back)));
  EXPECT_EQ(back.lfHeight, -11);
  const bool deferred = SelectedDeletionIsDeferred();
  EXPECT_EQ(DeleteObject(font) != FALSE, deferred) << "deleting a selected font";
  // Putting the old font back ends the selection. This completes a deferred deletion, or else
  // makes the explicit DeleteObject below possible.
  SelectObject(dc, oldFont);
  if (deferred)
    EXPECT_EQ(GetObjectType(font), 0u) << "deselected, the font is gone";
  else
    EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_TRUE(DeleteDC(dc));
}

// The compatible bitmap takes the DC's format: the display's, or that of the bitmap a memory DC
// holds; every DC answers GetDeviceCaps for the display.
TEST_F(GdiTest, CompatibleBitmapTakesTheFormatOfTheDc) {
  HDC screen = testplatform::DisplayDc();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
  const int width = GetDeviceCaps(screen, HORZRES), depth = GetDeviceCaps(screen, BITSPIXEL);
  EXPECT_GE(width, 176);
  EXPECT_GE(GetDeviceCaps(screen, VERTRES), 220);
  EXPECT_GE(depth, 16);

  // This DC keeps its one-pixel monochrome bitmap throughout. Although created from the screen, it
  // therefore yields 1-bit compatible bitmaps, and it later supplies the stock handle for the
  // empty-size check.
  HDC fresh = CreateCompatibleDC(screen);
  HDC with24 = CreateCompatibleDC(screen);
  HBITMAP dib24 = Make888(4, 4, 24);
  // Selecting the DIB changes the format that compatible bitmaps take from this DC to 24 bits, but
  // not the depth it reports through GetDeviceCaps.
  HGDIOBJ old = SelectObject(with24, dib24);
  struct Case {
    const char* what;
    HDC dc;
    int bpp;
  } cases[] = {{"screen DC", screen, depth}, {"memory DC with the stock bitmap", fresh, 1},
               {"memory DC with a 24-bit DIB", with24, 24}};
  for (const Case& c : cases) {
    HBITMAP bm = CreateCompatibleBitmap(c.dc, 5, 3);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bm, sizeof(info), &info), int(sizeof(info))) << c.what;
    EXPECT_EQ(info.bmBitsPixel, c.bpp) << c.what;
    EXPECT_EQ(info.bmWidth, 5) << c.what;
    EXPECT_EQ(info.bmHeight, 3) << c.what;
    // Windows documents that a DC holding a DIB section makes DIB sections of its format.
    if (c.dc == with24 && KNOWN_DIFFERENCE(Win32, "a bitmap compatible with a memory DC that holds a DIB section is "
                                                  "a DIB section of its format; the device makes a device bitmap"))
      EXPECT_NE(info.bmBits, nullptr) << c.what;
    else
      EXPECT_EQ(info.bmBits, nullptr) << c.what << ": a device bitmap has no addressable bits";
    EXPECT_EQ(GetDeviceCaps(c.dc, BITSPIXEL), depth) << c.what << ": every DC answers for the display";
    EXPECT_EQ(GetDeviceCaps(c.dc, HORZRES), width) << c.what;
    EXPECT_TRUE(DeleteObject(bm)) << c.what;
  }
  // A width of 0 creates nothing new, so there is no bitmap to delete afterwards.
  EXPECT_EQ(CreateCompatibleBitmap(screen, 0, 7), GetCurrentObject(fresh, OBJ_BITMAP))
      << "an empty size gives the stock bitmap";
  // Magenta, the colour key, survives the display's format and reads back the same.
  HDC held = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 2, 2);
  HGDIOBJ displaced = SelectObject(held, bm);
  EXPECT_EQ(SetPixel(held, 1, 1, RGB(255, 0, 255)), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(held, 1, 1), RGB(255, 0, 255));
  // Deselect first, then delete: a bitmap still held by the DC could be refused and would leak.
  SelectObject(held, displaced);
  DeleteObject(bm);
  DeleteDC(held);
  SelectObject(with24, old);
  DeleteObject(dib24);
  DeleteDC(with24);
  DeleteDC(fresh);
  testplatform::FreeDisplayDc(screen);
}

TEST_F(GdiTest, DibSectionsOfEveryDepth) {
  struct Case {
    int bpp;
    DWORD compression;
    // Red, green and blue masks, used only with BI_BITFIELDS; the other rows leave them zero.
    DWORD masks[3];
    // The sign gives the row order and the magnitude is 3 in the rows that can succeed. A height
    // of 0 is invalid.
    int height;
    bool made;
  } cases[] = {
      {1, BI_RGB, {}, 3, true},
      {4, BI_RGB, {}, -3, true},
      {8, BI_RGB, {}, 3, true},
      {16, BI_RGB, {}, 3, true},
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, -3, true},
      {24, BI_RGB, {}, 3, true},
      {32, BI_RGB, {}, -3, true},
      {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 3, true},
      {16, BI_BITFIELDS, {0xF000, 0x0F00, 0x00F0}, 3,
       KNOWN_DIFFERENCE(Win32, "CreateDIBSection takes any 16-bit masks; the device only 5-6-5 and 5-5-5")},
      {24, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, 3, false},
      {8, BI_RLE8, {}, 3, false},
      {2, BI_RGB, {}, 3, false},
      {16, BI_RGB, {}, 0, false},
  };
  for (const Case& c : cases) {
    DibInfo info(7, c.height, c.bpp, c.compression);
    // The space after the header holds either masks or a colour table, depending on the format.
    // For the palette depths these zeros just make the first three table entries black.
    memcpy(info.extra, c.masks, sizeof(c.masks));
    // A non-null starting value makes the failure check meaningful: the pointer can be null
    // afterwards only if CreateDIBSection cleared it.
    void* bits = reinterpret_cast<void*>(1);
    HBITMAP bm = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(bm != nullptr, c.made) << c.bpp << " bits, compression " << c.compression;
    if (!bm) {
      EXPECT_EQ(bits, nullptr);
      continue;
    }
    BITMAP b{};
    GetObjectW(bm, sizeof(b), &b);
    // Rows are padded to 4 bytes. Seven pixels at 24 bits are 168 bits, (168 + 31) / 32 = 6 units,
    // so 24 bytes of which 21 carry pixels; at 1 bit the row still takes 4 bytes.
    int stride = ((7 * c.bpp + 31) / 32) * 4;
    EXPECT_EQ(b.bmWidthBytes, stride) << c.bpp << " bits: row stride";
    // The reported height is positive even for the top-down rows created with -3.
    EXPECT_EQ(b.bmHeight, 3) << c.bpp << " bits";
    EXPECT_EQ(b.bmBits, bits) << c.bpp << " bits";
    // The bits are addressable: touching the last byte must be fine.
    static_cast<uint8_t*>(bits)[stride * 3 - 1] = 0;
    DeleteObject(bm);
  }
}

TEST_F(GdiTest, DefaultDcTextState) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  // The setters return the previous value, so this confirms the black default once more before the
  // new colour is read back.
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  // Both valid modes are nonzero, so 0 can only mean refusal. The read that follows checks that
  // the earlier TRANSPARENT setting survived it.
  EXPECT_EQ(SetBkMode(dc, 7), 0) << "an unknown mode is refused";
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  DeleteDC(dc);
}
