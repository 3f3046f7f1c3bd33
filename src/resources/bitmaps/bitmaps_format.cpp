#include "resources/bitmaps/bitmaps_format.h"

#include <fmt/format.h>

namespace kv {

TBitmapHeader TBitmapHeader::read(ByteReader& r) {
  TBitmapHeader h;
  h.BmpFileConst = r.u32("BmpFileConst");
  h.LenghtHdrBmp = r.u16("LenghtHdrBmp");
  h.LengthHdrPict = r.u16("LengthHdrPict");
  h.CountGroup = r.u16("CountGroup");
  h.CountPicture = r.u16("CountPicture");
  h.FormatBitmap = r.u8("FormatBitmap");
  r.bytes(h.AlignHeader, "AlignHeader");
  return h;
}

void TBitmapHeader::write(ByteWriter& w) const {
  w.u32(BmpFileConst);
  w.u16(LenghtHdrBmp);
  w.u16(LengthHdrPict);
  w.u16(CountGroup);
  w.u16(CountPicture);
  w.u8(FormatBitmap);
  w.bytes(AlignHeader);
}

TBitmapData TBitmapData::read(ByteReader& r) {
  TBitmapData d;
  d.OffsetPictFile = r.u32("OffsetPictFile");
  d.LengthPictFile = r.u32("LengthPictFile");
  r.bytes(d.AlignPictFile, "AlignPictFile");
  return d;
}

void TBitmapData::write(ByteWriter& w) const {
  w.u32(OffsetPictFile);
  w.u32(LengthPictFile);
  w.bytes(AlignPictFile);
}

TPictureData TPictureData::read(ByteReader& r) {
  TPictureData p;
  p.FlagsPict = r.u8("FlagsPict");
  p.PixelPict = r.u8("PixelPict");
  p.WidthPict = r.u16("WidthPict");
  p.HeigthPict = r.u16("HeigthPict");
  p.FormatPict = r.u16("FormatPict");
  p.TranspColPict = r.u32("TranspColPict");
  p.LengthDataPic = r.u32("LengthDataPic");
  return p;
}

void TPictureData::write(ByteWriter& w) const {
  w.u8(FlagsPict);
  w.u8(PixelPict);
  w.u16(WidthPict);
  w.u16(HeigthPict);
  w.u16(FormatPict);
  w.u32(TranspColPict);
  w.u32(LengthDataPic);
}

TMultiPicture TMultiPicture::read(ByteReader& r) {
  TMultiPicture m;
  m.NumFrames = r.u32("NumFrames");
  m.ZeroMulti = r.u32("ZeroMulti");
  return m;
}

void TMultiPicture::write(ByteWriter& w) const {
  w.u32(NumFrames);
  w.u32(ZeroMulti);
}

TFramePicture TFramePicture::read(ByteReader& r) {
  TFramePicture f;
  f.NumberFrame = r.u32("NumberFrame");
  f.WidthFrame = r.u32("WidthFrame");
  f.HeigthFrame = r.u32("HeigthFrame");
  f.DW_1_xxxMulti = r.u32("DW_1_xxxMulti");
  f.DW_2_xxxMulti = r.u32("DW_2_xxxMulti");
  f.DW_3_xxxMulti = r.u32("DW_3_xxxMulti");
  f.DW_4_xxxMulti = r.u32("DW_4_xxxMulti");
  f.DW_5_xxxMulti = r.u32("DW_5_xxxMulti");
  f.LengthFrame = r.u32("LengthFrame");
  return f;
}

void TFramePicture::write(ByteWriter& w) const {
  for (uint32_t v : {NumberFrame, WidthFrame, HeigthFrame, DW_1_xxxMulti, DW_2_xxxMulti, DW_3_xxxMulti, DW_4_xxxMulti,
                     DW_5_xxxMulti, LengthFrame})
    w.u32(v);
}

std::string PictureLabel(int group, int number) { return fmt::format("Group #{} picture {:03}", group, number); }

}  // namespace kv
