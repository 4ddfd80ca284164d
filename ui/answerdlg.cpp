/*
 * Builds a window that shows one check result: a form of short fields on top and the server's full
 * answer below in a read-only, fixed-cell view. The constructor does it all in one pass: it fills
 * the form, decodes the answer by the charset of the domain's registry, unifies line ends, then
 * sizes the window from the font's metrics. The font choice is made once and shared with the
 * results' tooltips, so both show the answer in the same face. Placement is separate: OpenBeside
 * takes a dialog that already has its size, shrinks it if the screen demands it, and moves it next
 * to its owner.
 */
#include "ui/answerdlg.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <QStyle>
#include <QtMath>

#include "check/rowtext.h"
#include "record/recordvalues.h"
#include "text/answertext.h"
#include "ui/fontnames.h"
#include "ui/reasontext.h"
#include "whois/whoistransaction.h"

namespace {

constexpr int kColumns = 80;  // the view opens this many half-width characters wide
constexpr int kLines = 30;

// Plain text is forced because QLabel would otherwise guess, and a registry value that looks like
// HTML would be rendered instead of shown as it is.
QLabel *Field(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

// The order is the preference: AnswerFont takes the first family that is installed and passes its
// cell test.
QStringList CAnswerDlg::AnswerFontFamilies() {
    // Faces whose kanji are two Latin cells wide, as the .jp registry pads its answers.
#if defined(Q_OS_WIN)
    return {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("Osaka-Mono"), QStringLiteral("IPAGothic")};
#else
    return {QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"),
            QStringLiteral("Noto Sans Mono CJK JP")};
#endif
}

QFont CAnswerDlg::AnswerFont() {
    // Chosen by the widths of its cells: QFontInfo::fixedPitch() is false for a face whose
    // glyphs come in two widths, and a face that is fixed-pitch for Latin letters only leaves
    // the kanji to a fallback of another width.
    static const QString family = [] {
        for (const QString &name : AnswerFontFamilies()) {
            const QString installed = InstalledFamily(name, QFontDatabase::Japanese);
            if (!installed.isEmpty() && SetsTextInCells(QFont(installed)))
                return installed;
        }
        // An empty name is kept as well, so a system without a fitting face is searched only once;
        // each later call goes straight to the system's fixed font.
        return QString();
    }();
    if (family.isEmpty())
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont font(family);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Only the first pre tag gets the face; a tooltip without one comes back unchanged.
QString CAnswerDlg::CellToolTip(const QString &toolTip) {
    // The answer's lines are the tooltip's <pre> block, set in the view's face.
    QString tip = toolTip;
    const qsizetype pre = tip.indexOf(QLatin1String("<pre>"));
    if (pre >= 0) {
        QString family = AnswerFont().family();
        // The name goes inside single quotes within a double-quoted attribute, so either quote in
        // it would end the style early.
        family.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        tip.replace(pre, 5, QStringLiteral("<pre style=\"font-family:'%1'\">").arg(family));
    }
    return tip;
}

// Text that RecordDateOf cannot read as a date is returned as it came, without a day count. The
// caller passes today in, so the result depends on the arguments alone.
QString CAnswerDlg::ExpiryText(const QString &expires, QDate today) {
    const QDate date = RecordDateOf(expires);
    if (!date.isValid() || !today.isValid())
        return expires;
    const qint64 days = today.daysTo(date);
    if (days == 0)
        return tr("%1 (今日まで)").arg(expires);
    // The bounds make the narrowing to int lossless. A date 30 days ahead gives n = 30 and one 5
    // days past gives n = -5, which the last branch negates to print 5.
    const int n = static_cast<int>(qBound(qint64(-999999), days, qint64(999999)));
    if (n > 0)
        return tr("%1 (あと%n日)", nullptr, n).arg(expires);
    return tr("%1 (%n日前に期限切れ)", nullptr, -n).arg(expires);
}

QString CAnswerDlg::DropText(const DropForecast &drop) {
    const QString from = drop.from.toString(Qt::ISODate);
    const QString to = drop.to.toString(Qt::ISODate);
    // A forecast whose two ends are the same day shows that day once rather than as a range.
    const QString range = from == to ? from : tr("%1〜%2").arg(from, to);
    // An estimate never reads as a verdict: it says what it is.
    return drop.source == DropForecast::Source::Estimate ? tr("%1 (推定)").arg(range)
                                                         : tr("%1 (ﾚｼﾞｽﾄﾘの日付)").arg(range);
}

void CAnswerDlg::AddRecordFields(QFormLayout *fields, const RecordFields &record) {
    const auto add = [this, fields](const char *objectName, const QString &label,
                                    const QString &text) {
        // Empty values get no row, so the calls below can pass fields the registry did not give
        // without testing them first.
        if (text.isEmpty())
            return;
        auto *value = Field(text, this);
        value->setObjectName(QLatin1String(objectName));
        value->setWordWrap(true);
        fields->addRow(label, value);
    };
    if (!record.expires.isEmpty())
        add("expires", tr("有効期限"), ExpiryText(record.expires, QDate::currentDate()));
    add("created", tr("登録日"), record.created);
    // With a name and an ID both show, as in "Example (IANA ID 9999)"; with only one of them, that
    // one stands alone. The two-argument arg() fills both places in one pass, so a "%2" inside a
    // registrar's name stays text.
    QString registrar = record.registrar;
    if (!record.registrarIanaId.isEmpty())
        registrar = registrar.isEmpty()
                        ? tr("IANA ID %1").arg(record.registrarIanaId)
                        : tr("%1 (IANA ID %2)").arg(registrar, record.registrarIanaId);
    add("registrar", tr("ﾚｼﾞｽﾄﾗ"), registrar);
    add("status", tr("ｽﾃｰﾀｽ"), record.status.join(QStringLiteral(", ")));
    // On hold the name is taken yet not in the DNS, where a look-up would call it free.
    for (const char *hold : {"serverHold", "clientHold"}) {
        if (record.status.contains(QLatin1String(hold))) {
            add("hold", tr("DNS"),
                tr("登録済みですが、DNSには載っていません (%1)").arg(QLatin1String(hold)));
            // One hold row is enough: a name with both statuses shows serverHold, which is tried
            // first.
            break;
        }
    }
    add("nameservers", tr("ﾈｰﾑｻｰﾊﾞｰ"), record.nameservers.join(QLatin1Char('\n')));
    // Three states: signed, unsigned, and not known, which adds no row. Testing the value alone
    // would show unknown as unsigned.
    if (record.dnssec)
        add("dnssec", tr("DNSSEC"), *record.dnssec ? tr("署名あり") : tr("署名なし"));
    if (record.drop)
        add("drop", tr("削除の見込み"), DropText(*record.drop));
}

// The size is cut to the screen first, which keeps the bounds below in order. On a screen spanning
// 0 to 1919, a frame 600 wide at 1500 moves to 1919 + 1 - 600 = 1320.
QRect FitOnScreen(const QRect &screen, const QRect &frame) {
    QRect fitted(frame.topLeft(), frame.size().boundedTo(screen.size()));
    fitted.moveLeft(qBound(screen.left(), fitted.left(), screen.right() + 1 - fitted.width()));
    fitted.moveTop(qBound(screen.top(), fitted.top(), screen.bottom() + 1 - fitted.height()));
    return fitted;
}

void OpenBeside(QWidget *dialog, const QWidget *owner) {
    const QRect screen = owner->screen()->availableGeometry();
    // The title bar and borders are taken to be the owner's own.
    const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
    const QSize largest = (screen.size() - frame).expandedTo(QSize(1, 1));
    // This has to come before the position is worked out, which depends on the final size. The
    // dialog's own minimum size still holds.
    dialog->resize(dialog->size().boundedTo(largest));
    bool found = false;
    QPoint at = BesidePosition(screen, owner->frameGeometry(), dialog->size() + frame, &found);
    if (!found) {
        // Over the owner, centred, wholly on the screen.
        QRect over(QPoint(), dialog->size() + frame);
        over.moveCenter(owner->frameGeometry().center());
        at = FitOnScreen(screen, over).topLeft();
    }
    // move() places the outer frame's corner, not the contents', which is why the frame was added
    // to the size above.
    dialog->move(at);
}

// Tries the owner's right side, then its left. QRect::right() is the last pixel inside, hence the
// + 1: an owner ending at 999 puts a 900-wide window at 1000, and it fits a 1920-wide screen since
// 1900 <= 1920. A window taller than the screen is aligned to the screen's top. The returned point
// means something only when *found is true.
QPoint BesidePosition(const QRect &screen, const QRect &owner, const QSize &size, bool *found) {
    const int top =
        qBound(screen.top(), owner.top(), qMax(screen.top(), screen.bottom() + 1 - size.height()));
    *found = true;
    if (owner.right() + 1 + size.width() <= screen.right() + 1)
        return QPoint(owner.right() + 1, top);
    if (owner.left() - size.width() >= screen.left())
        return QPoint(owner.left() - size.width(), top);
    *found = false;
    return QPoint();
}

CAnswerDlg::CAnswerDlg(const CheckResult &result, QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Closing deletes the dialog, so it must be created with new, and a caller must not use its
    // pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString domain = DomainCellText(result);
    setWindowTitle(tr("%1のﾚｽﾎﾟﾝｽ").arg(domain));

    auto *fields = new QFormLayout;
    auto *name = Field(domain, this);
    name->setObjectName(QStringLiteral("domain"));
    fields->addRow(tr("ドメイン"), name);
    auto *verdict = Field(QString::fromLatin1(VerdictText(result.nResult)), this);
    verdict->setObjectName(QStringLiteral("verdict"));
    fields->addRow(tr("結果"), verdict);
    if ((result.nResult == RESULT_ERROR || result.nResult == RESULT_TIMEOUT) &&
        !result.strReason.isEmpty()) {
        auto *reason = Field(ReasonText(result.reason, result.strReason), this);
        reason->setObjectName(QStringLiteral("reason"));
        reason->setWordWrap(true);
        fields->addRow(tr("理由"), reason);
    }
    if (result.nResult == RESULT_MATCH)
        AddRecordFields(fields, result.record);

    m_answer = new QPlainTextEdit(this);
    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->setReadOnly(true);
    // Has to follow setReadOnly, which sets these flags itself. Keyboard selection lets the text
    // be walked and copied without a mouse.
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_answer->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_answer->setFont(AnswerFont());
    m_answer->setAccessibleName(tr("ﾚｽﾎﾟﾝｽ"));
    m_answer->setAccessibleDescription(tr("ｻｰﾊﾞｰの答えの全文、読み取り専用"));
    // Lines end in CR LF, LF or a lone CR, as the registry wrote them; each is one line here.
    QString answer = DecodeAnswer(result.strReceived, DomainCellText(result));
    // The pairs go first: replacing lone CRs first would turn each CR LF into two line feeds and
    // show an empty line after every line.
    answer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    answer.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An answer that filled the transport's cap was cut there: its end says so, and where.
    const qsizetype cap = WhoisConfig().maxResponseBytes;
    // The cap counts received bytes, so it is compared with strReceived and not with the decoded
    // text. The "1 MiB" in the notice is fixed wording while %L1 follows cap, so the two must
    // change together.
    if (result.source == AnswerSource::Whois && result.strReceived.size() >= cap) {
        if (!answer.endsWith(QLatin1Char('\n')))
            answer += QLatin1Char('\n');
        // The text ends in a line feed by now, so counting line feeds counts lines: "a", LF, "b",
        // LF gives 2. The notice's own lines are added afterwards and stay out of the count.
        const auto lines = static_cast<int>(answer.count(QLatin1Char('\n')));
        answer += QLatin1Char('\n') +
                  tr("[ここで切れています: 答えは最初の %L1 バイト (1 MiB、%L2 行目まで) だけを"
                     "受け取りました。それより後は届いていても表示されません]")
                      .arg(cap)
                      .arg(lines);
    }
    m_answer->setPlainText(answer);

    // Measured from the view after setFont, so the sizes below match the face in use.
    const QFontMetricsF metrics(m_answer->font());
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('0'));
    const int frame =
        2 * m_answer->frameWidth() + 2 * static_cast<int>(m_answer->document()->documentMargin());
    // Room for the vertical scroll bar is kept whether it shows or not, so that 80 columns
    // stay in sight beside it.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_answer);
    // A minimum far below the opening size leaves OpenBeside room to shrink the dialog on a small
    // screen.
    m_answer->setMinimumSize(qCeil(cell * 20) + frame, qCeil(metrics.lineSpacing() * 4) + frame);
    const QSize answerSize(qCeil(cell * kColumns) + frame + scrollBar + 1,
                           qCeil(metrics.lineSpacing() * kLines) + frame);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    // The stretch of 1 gives extra height to the answer while the fields keep theirs.
    layout->addWidget(m_answer, 1);
    const QMargins margins = layout->contentsMargins();
    const int width = answerSize.width() + margins.left() + margins.right();
    const int height = fields->sizeHint().height() + layout->spacing() + answerSize.height() +
                       margins.top() + margins.bottom();
    // Rows with long values can need more than 80 columns' worth of space, so the layout's minimum
    // wins where it is larger. This relies on every row having been added.
    resize(QSize(width, height).expandedTo(layout->minimumSize()));
    // With the focus here, the arrow and page keys act on the answer at once.
    m_answer->setFocus();
}
