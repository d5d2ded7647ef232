#include "common/ui/Aboutbox.h"

#include "common/Versioninfo.h"
#include "project/Lodrexdefinitions.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Takes the title from the product name and the date from BuildDayNumber, which uses the day
// numbering that AboutInfo describes.
AboutInfo ProgramAboutInfo() {
    const Utils::VersionInfo version;
    return AboutInfo{version.ProductName(), version.BuildDayNumber()};
}

namespace Gui {

namespace {

// The application's icon, or a plain emblem while none is set.
QPixmap ProgramPixmap(int size) {
    // When the application has a window icon, its pixmap is used as is. Otherwise the emblem below
    // is drawn on a transparent square.
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(size, size);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corner radius is a sixth of the size, so a 64-pixel emblem gets radii of about 10.7.
    path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    p.fillPath(path, QColor(0x1F, 0x4E, 0x79));
    p.setPen(QColor(0x9D, 0xC3, 0xE6));
    p.setBrush(Qt::NoBrush);
    // Three arcs for the acoustic ranges of a transponder.
    for (int k = 1; k <= 3; ++k) {
        const double r = size * 0.12 * k;
        // Qt measures arcs in sixteenths of a degree, so this draws from 30° through a span of
        // 120°, the upper part of each circle. All three arcs share the centre at 62% of the
        // height. At size 64 their radii are 7.68, 15.36 and 23.04.
        p.drawArc(QRectF(size * 0.5 - r, size * 0.62 - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(size * 0.5, size * 0.62), size * 0.06, size * 0.06);
    return pixmap;
}

// Both the target and the text are HTML-escaped, so characters such as & or quotes cannot break
// the anchor markup. The link is opened by the slot below rather than by the label itself.
QLabel* MakeLink(QWidget* parent, const QString& text, const QString& target, const QString& hint) {
    auto* label = new QLabel(parent);
    label->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
            .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(hint);
    // A failing open reports nothing.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) {
        QDesktopServices::openUrl(QUrl::fromUserInput(link));
    });
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* owner, const std::string& caption, const AboutInfo& info)
    : XForm(owner,
            Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    SetCentredOnScreen(true);
    setWindowTitle(FromBytes(caption));

    ProgramIcon = new QLabel(this);
    ProgramIcon->setPixmap(ProgramPixmap(64));
    ProgramIcon->setAlignment(Qt::AlignCenter);
    Title = new QLabel(FromBytes(info.title), this);
    QFont titleFont = Title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    Title->setFont(titleFont);
    Title->setAlignment(Qt::AlignCenter);

    const Utils::VersionInfo version;
    VersionCaption = new QLabel(QStringLiteral("Version:"), this);
    Version = new QLabel(FromBytes(version.ProductVersion()), this);
    BuildDateCaption = new QLabel(QStringLiteral("Build date:"), this);
    BuildDate = new QLabel(this);
    SupportCaption = new QLabel(QStringLiteral("Technical support:"), this);
    // The support address is read as Latin-1 and reused both as the shown text and in the mailto:
    // target.
    const QString email = QString::fromLatin1(CompanySupportEmail);
    EmailLink = MakeLink(this, email, QStringLiteral("mailto:") + email,
                         QStringLiteral("Write to technical support"));
    WebCaption = new QLabel(QStringLiteral("Website:"), this);
    WebLink = MakeLink(this, QString::fromLatin1(CompanyWebLinkText),
                       QString::fromLatin1(CompanyWebAddress), QStringLiteral("Visit the website"));
    Copyright = new QLabel(QStringLiteral("Copyright ") + QChar(0xA9) + QLatin1Char(' ') +
                               FromBytes(version.LegalCopyright()),
                           this);
    Copyright->setAlignment(Qt::AlignCenter);

    // A day number below 1 hides both the value and its caption. The grid keeps the empty row
    // position.
    if (info.build_date < 1) {
        BuildDate->hide();
        BuildDateCaption->hide();
    } else {
        // Counting starts at 30 December 1899, so day 2 is 1 January 1900. The result is shown in
        // the user's short date format.
        const QDate date = QDate(1899, 12, 30).addDays(info.build_date);
        BuildDate->setText(QLocale().toString(date, QLocale::ShortFormat));
    }

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Header, rows, footer.
    auto* header = new QFrame(this);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    header->setPalette(pal);
    header->setFrameShape(QFrame::StyledPanel);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 24, 16, 24);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(ProgramIcon);
    headerLayout->addWidget(Title);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(14);
    rows->setVerticalSpacing(10);
    // Captions go in column 1, right-aligned, and values go in column 2. Columns 0 and 3 stay
    // empty and stretch equally, which keeps the pair centred.
    QLabel* captions[] = {VersionCaption, BuildDateCaption, SupportCaption, WebCaption};
    QLabel* values[] = {Version, BuildDate, EmailLink, WebLink};
    for (int i = 0; i < 4; ++i) {
        captions[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows->addWidget(captions[i], i, 1);
        rows->addWidget(values[i], i, 2);
    }
    rows->setColumnStretch(0, 1);
    rows->setColumnStretch(3, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(header);
    layout->addStretch(1);
    layout->addLayout(rows);
    // The stretch below the rows is twice the stretch above them, so spare height is split one
    // part above and two parts below.
    layout->addStretch(2);
    layout->addWidget(line);
    layout->addWidget(Copyright);
    layout->addLayout(buttons);
    resize(472, 451);
}

} // namespace Gui

void ShowAboutBox(const std::string& caption, const AboutInfo& info) {
    // The box lives on the stack, so it is destroyed when exec returns.
    Gui::TAboutBox box(nullptr, caption, info);
    box.exec();
}
