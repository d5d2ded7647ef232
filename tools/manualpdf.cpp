// Makes the user manual's PDF from its Markdown text with Qt's own PDF
// writer; a build step, run as: manualpdf <manual.md> <manual.pdf>.
// The PDF is written beside its final name and renamed over it, so an
// interrupted build never leaves half a manual where Help > Manual looks.
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

// The manual sets the program's messages as code blocks, word for word and
// line for line. Qt lays code blocks out without line breaks, which would cut
// a long message at the page's edge: here they wrap, indented, so that they
// read as the boxes' texts. (No ground colour: a block that a page break cuts
// would paint it over the page's margin.)
void SetOffCodeBlocks(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.nonBreakableLines() && !format.hasProperty(QTextFormat::BlockCodeFence))
            continue;
        format.setNonBreakableLines(false);
        format.setLeftMargin(format.leftMargin() + 48);
        QTextCursor(block).setBlockFormat(format);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // No window is shown: the offscreen platform needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: manualpdf <manual.md> <manual.pdf>\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manualpdf: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());

    const QString target = args[2];
    const QString partial = target + QStringLiteral(".partial");
    {
        QPdfWriter pdf(partial);
        pdf.setTitle(QStringLiteral("Lodrex User Manual"));
        pdf.setCreator(QStringLiteral("Lodrex"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter));
        pdf.setResolution(300);

        QTextDocument document;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9.5);
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(
            QStringLiteral("table { border-collapse: collapse; } th, td { padding: 2px; }"));
        document.setMarkdown(text);
        SetOffCodeBlocks(document);
        document.print(&pdf);
    }
    if (QFileInfo(partial).size() == 0) {
        std::fprintf(stderr, "manualpdf: nothing written to %s\n", qPrintable(partial));
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "manualpdf: cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}
