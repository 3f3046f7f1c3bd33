/*
 * Builds a two-page PDF from two rich-text strings and writes it through QSaveFile, so the target
 * path is replaced only when the commit succeeds. Each page is its own QTextDocument, laid out
 * against the PDF writer and drawn into the printable rectangle, with a page break between the
 * two. A failure when opening, drawing or committing returns false and fills error when a pointer
 * is given.
 */
#include "app/user_guide.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include "core/common/settings.h"

namespace kvapp {

namespace {

// The two pages, as rich text.
QString PageOne() {
  // The adjacent literals join into one string built at compile time.
  return QStringLiteral(
      "<h1>Kestrova</h1>"
      "<p><i>Unpacking and modification of firmware for Ambarella chips</i></p>"
      "<h2>What the tool does</h2>"
      "<p>Kestrova takes apart the firmware images of cameras and car video recorders built on "
      "Ambarella processors and builds new images from the parts. It works on files only: it never "
      "talks to a camera. Flashing a modified image is at your own risk.</p>"
      "<p>An image is a header followed by sections (boot loader, main code, ROM file system, DSP code "
      "and others). Every section starts with a 256-byte section header holding its CRC-32, version, "
      "date, length, memory address, flag and magic constant.</p>"
      "<h2>The main window</h2>"
      "<ul>"
      "<li><b>Firmware &rarr; Fw Info</b> shows the sections of an image in the grid: name, start and end, "
      "CRC-32 (and whether it matches the payload), version, date, length, address, flag, magic "
      "constant and compression.</li>"
      "<li><b>Firmware &rarr; Extract</b> writes <tt>Hdr.bin</tt> and one <tt>.bin</tt> file per section into "
      "the sections folder.</li>"
      "<li><b>Firmware &rarr; Compile</b> builds <tt>FW.mod</tt> in the program's folder from the sections "
      "folder.</li>"
      "<li><b>Tools</b>: Decompress and Compress gzip section payloads, and a CRC-32 calculator for any "
      "byte range of a file.</li>"
      "<li><b>Settings &rarr; Options</b>: the sections, Rom, fonts and bitmaps folders, "
      "\"Apply decompress\" and the picture format of unpacked bitmaps.</li>"
      "</ul>"
      "<p>Settings live in <tt>kv.ini</tt> in the program's folder; an installed program keeps it, the "
      "working folders and <tt>FW.mod</tt> in <tt>~/.config/kestrova</tt>. To try the tool without a camera "
      "image, <tt>kestrova-cli sample -o DIR</tt> writes two small sample images.</p>");
}

// The last paragraph ends with GetVersionText, joined at run time, so the guide carries the
// running program's version.
QString PageTwo() {
  return QStringLiteral(
      "<h2>Walk-through: extract, edit, compile</h2>"
      "<ol>"
      "<li><b>Check the folders.</b> Open Settings &rarr; Options and pick the sections folder; it is "
      "created when missing. Tick \"Apply decompress\" to unpack gzip sections right after "
      "extraction.</li>"
      "<li><b>Look at the image.</b> Firmware &rarr; Fw Info, choose the image. The status bar reads "
      "\"Found N sections\"; a section whose CRC-32 row says \"Wrong !\" is already damaged.</li>"
      "<li><b>Extract.</b> Firmware &rarr; Extract, choose the same image. The status bar reads "
      "\"Extracted N sections\" and the sections folder holds <tt>Hdr.bin</tt>, <tt>Pri.bin</tt>, "
      "<tt>Rom.bin</tt> and the others.</li>"
      "<li><b>Edit.</b> Unpack a gzip section with Tools &rarr; Decompress, change the unpacked file, "
      "and pack it back with Tools &rarr; Compress: this writes the section's <tt>.mod</tt> file with a "
      "new header. The editors write their own <tt>.mod</tt> files the same way. Never edit a "
      "<tt>.bin</tt> file in place: keep it as the original.</li>"
      "<li><b>Compile.</b> Firmware &rarr; Compile builds <tt>FW.mod</tt>, taking each section's "
      "<tt>.mod</tt> file when there is one and its <tt>.bin</tt> file otherwise. The status bar reads "
      "\"Firmware file created : FW.mod\".</li>"
      "<li><b>Verify.</b> Run Fw Info on <tt>FW.mod</tt>: every section should read \"Ok !\" in the "
      "Verify Crc32 row. Use Tools &rarr; Calc Crc32 with \"Section\" to check one section file by "
      "hand.</li>"
      "</ol>"
      "<h2>When something goes wrong</h2>"
      "<p>\"File format is not supported !\" means the file is not a firmware image the tool knows. "
      "\"File firmware ERROR !\" means the image or section is too short or damaged. "
      "\"Specified path was not found !\" means the sections folder of the Options does not exist.</p>"
      "<p>Kestrova") +
         QString::fromStdString(kv::GetVersionText()) + QStringLiteral("</p>");
}

}  // namespace

bool WriteUserGuide(const QString& path, QString* error) {
  // QSaveFile writes to a temporary file and replaces path only on commit, so a failed run leaves
  // an existing guide untouched.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  {
    QPdfWriter pdf(&file);
    pdf.setTitle(QStringLiteral("Kestrova user guide"));
    pdf.setCreator(QStringLiteral("Kestrova"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // 20 mm margins on A4 at 300 dpi: the printable width is 170 mm, 170 / 25.4 * 300 ≈ 2008
    // pixels, and the height is 257 mm, ≈ 3035 pixels.
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setResolution(300);
    QPainter painter(&pdf);
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    bool first = true;
    // One pass per page, with newPage before every page but the first, so two strings give exactly
    // two pages. Text longer than a page is clipped by the rectangle given to drawContents, not
    // flowed onto another page.
    for (const QString& html : {PageOne(), PageTwo()}) {
      if (!first) pdf.newPage();
      first = false;
      QTextDocument doc;
      // Lay the text out at the PDF's resolution, one page per document.
      doc.documentLayout()->setPaintDevice(&pdf);
      // 11 is a point size, so it scales with the 300 dpi device rather than with screen pixels.
      QFont font(QStringLiteral("Sans"));
      font.setPointSizeF(11);
      doc.setDefaultFont(font);
      doc.setHtml(html);
      // The page size is in device pixels, so lines wrap at the printable width.
      doc.setPageSize(page.size());
      doc.drawContents(&painter, QRectF(QPointF(0, 0), page.size()));
    }
    // end() finishes the PDF. QPainter gives no reason on failure, hence the fixed text.
    if (!painter.end()) {
      if (error) *error = QStringLiteral("The PDF could not be drawn");
      return false;
    }
  }
  // commit fails when writing or renaming the temporary file fails; errorString then holds the
  // reason.
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace kvapp
