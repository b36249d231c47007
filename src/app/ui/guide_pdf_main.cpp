// Prints the Quick Guide at build time: tessarin-guide-pdf GUIDE.md OUT.pdf
// The Markdown and its pictures (paths relative to the Markdown file) become A4 pages with a
// footer. A picture that cannot be read fails the build rather than leaving a hole.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kResolution = 300;  // dots per inch of the page's drawing
constexpr qreal kImageDpi = 96;   // a picture's pixels are screen pixels
const QColor kHeadingColour(0x1b, 0x3f, 0x8b);
const QColor kFooterColour(0x70, 0x70, 0x70);
const QColor kRuleColour(0xb0, 0xb8, 0xc4);
const QColor kTableHeadColour(0xe6, 0xec, 0xf5);

qreal points(qreal pt) {
    return pt * kResolution / 72;
}

int fail(const QString& message) {
    std::fprintf(stderr, "tessarin-guide-pdf: %s\n", qPrintable(message));
    return 1;
}

bool onlyImages(const QTextBlock& block) {
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().isImageFormat())
            any = true;
        else if (!f.text().trimmed().isEmpty())
            return false;
    }
    return any;
}

bool onlyItalic(const QTextBlock& block) {
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().text().trimmed().isEmpty()) continue;
        if (!it.fragment().charFormat().fontItalic()) return false;
        any = true;
    }
    return any;
}

// A thin frame, so a window's light edge does not melt into the paper.
QImage framed(QImage picture) {
    picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    p.setPen(kRuleColour);
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

void dressTables(QTextDocument& doc) {
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table) continue;
        QTextTableFormat format = table->format();
        format.setBorderCollapse(true);
        format.setBorder(points(0.6));
        format.setBorderBrush(kRuleColour);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(points(1.5));
        format.setCellSpacing(0);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(0, column);
            QTextTableCellFormat head = cell.format().toTableCellFormat();
            head.setBackground(kTableHeadColour);
            cell.setFormat(head);
        }
    }
}

// Loads every picture, shrinks those wider than the text to its width and centres paragraphs
// that hold only pictures and the italic captions under them; headings get the program's
// blue and room above. Returns the pictures not found.
QStringList dressDocument(QTextDocument& doc, const QString& folder, qreal textWidthPx) {
    QStringList missing;
    bool afterPicture = false;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        const int level = block.blockFormat().headingLevel();
        if (level > 0) {
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat colour;
            colour.setForeground(kHeadingColour);
            cursor.mergeCharFormat(colour);
            cursor.clearSelection();
            QTextBlockFormat room = block.blockFormat();
            room.setTopMargin(points(level == 1 ? 0 : 14));
            room.setBottomMargin(points(level == 1 ? 10 : 4));
            cursor.setBlockFormat(room);
        }
        const bool picture = onlyImages(block);
        if (picture || (afterPicture && onlyItalic(block))) {
            QTextBlockFormat centred = block.blockFormat();
            centred.setAlignment(Qt::AlignHCenter);
            if (!picture) centred.setBottomMargin(points(8));
            cursor.setBlockFormat(centred);
        }
        afterPicture = picture;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat()) continue;
            QTextImageFormat image = f.charFormat().toImageFormat();
            const QImage picture(folder + "/" + image.name());
            if (picture.isNull()) {
                missing << image.name();
                continue;
            }
            doc.addResource(QTextDocument::ImageResource, QUrl(image.name()), framed(picture));
            const qreal scale = std::min<qreal>(1, textWidthPx / picture.width());
            image.setWidth(std::floor(picture.width() * scale));
            image.setHeight(std::floor(picture.height() * scale));
            QTextCursor at(&doc);
            at.setPosition(f.position());
            at.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            at.setCharFormat(image);
        }
    }
    return missing;
}

// The last block that must share a page with this one: a heading keeps the two blocks after
// it, a picture its caption.
QTextBlock keptUntil(const QTextBlock& block) {
    QTextBlock last = block;
    if (block.blockFormat().headingLevel() > 0) {
        for (int i = 0; i < 2 && last.next().isValid(); ++i) last = last.next();
    } else if (onlyImages(block) && block.next().isValid() && onlyItalic(block.next())) {
        last = block.next();
    }
    return last;
}

// What must stay together and does not fit at the foot of a page moves to the next one.
void keepTogether(QTextDocument& doc) {
    const qreal pageHeight = doc.pageSize().height();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlock last = keptUntil(block);
        if (last == block) continue;
        const qreal top = layout->blockBoundingRect(block).top();
        const qreal bottom = layout->blockBoundingRect(last).bottom();
        const int page = int(top / pageHeight);
        if (int(bottom / pageHeight) == page || top - page * pageHeight < 1) continue;
        if (bottom - top > pageHeight) continue;  // would not fit on any page
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
        // The layout mends itself only up to the changed block; what follows moves too.
        doc.markContentsDirty(0, doc.characterCount());
    }
}

QString firstHeading(const QTextDocument& doc) {
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() == 1) return block.text();
    return "Quick Guide";
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return fail("usage: tessarin-guide-pdf GUIDE.md OUT.pdf");
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) return fail("cannot read " + args[1]);
    const QString markdown = QString::fromUtf8(source.readAll());

    QPdfWriter pdf(args[2]);
    pdf.setResolution(kResolution);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 18, 20, 14), QPageLayout::Millimeter));
    pdf.setCreator("tessarin-guide-pdf");

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(QFont("Liberation Sans", 10));
    doc.setDocumentMargin(0);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    const QRectF body = pdf.pageLayout().paintRectPixels(kResolution);
    const QFont footerFont("Liberation Sans", 8);
    const qreal footerHeight = QFontMetricsF(footerFont, &pdf).height() * 2.5;
    const QStringList missing = dressDocument(doc, QFileInfo(args[1]).absolutePath(),
                                              body.width() * kImageDpi / kResolution);
    if (!missing.isEmpty()) return fail("pictures not found: " + missing.join(", "));
    dressTables(doc);
    doc.setPageSize(QSizeF(body.width(), body.height() - footerHeight));
    keepTogether(doc);
    pdf.setTitle(firstHeading(doc));

    const qreal pageHeight = doc.pageSize().height();
    const int pages = doc.pageCount();
    QPainter painter(&pdf);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) pdf.newPage();
        painter.save();
        painter.translate(0, -page * pageHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        // A hair short, or the top edge of a picture on the next page shows at the foot.
        context.clip = QRectF(0, page * pageHeight, body.width(), pageHeight - 1);
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();

        const qreal rule = body.height() - footerHeight * 0.6;
        painter.setPen(QPen(kFooterColour, kResolution / 150.0));
        painter.drawLine(QPointF(0, rule), QPointF(body.width(), rule));
        painter.setFont(footerFont);
        const QRectF footer(0, rule, body.width(), body.height() - rule);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, pdf.title());
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                         QString("%1 / %2").arg(page + 1).arg(pages));
    }
    if (!painter.end()) return fail("cannot write " + args[2]);
    return 0;
}
