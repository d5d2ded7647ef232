#pragma once
// The text area of the text window: a plain-text editor over a TextBuffer
// that draws only the lines in view, so a million-line listing opens and
// scrolls at once (QPlainTextEdit builds a layout block per line and takes
// seconds for that). Fixed-pitch font, no word wrap, tabs every 8 columns,
// bytes shown as Latin-1, selection kept visible when the focus is elsewhere.
#include "common/Textbuffer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TextMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TextMemo(QWidget* parent = nullptr);

    TextBuffer& Buffer() { return *buffer_; }
    const TextBuffer& Buffer() const { return *buffer_; }
    // The buffer shared, for a caller that lets events run while it works on
    // it and must not see it freed under its feet.
    std::shared_ptr<TextBuffer> SharedBuffer() const { return buffer_; }

    // Call after changing Buffer() directly: re-measures, keeps the caret
    // inside the text, repaints and reports the change.
    void BufferChanged();

    TextPos Caret() const { return caret_; }
    TextPos Anchor() const { return anchor_; }
    TextPos SelStart() const { return std::min(anchor_, caret_); }
    TextPos SelEnd() const { return std::max(anchor_, caret_); }
    bool HasSelection() const { return anchor_ != caret_; }
    std::string SelectedText() const;

    // Selects from anchor to caret (clamped) and scrolls the caret into view.
    void SetSelection(TextPos anchor, TextPos caret);
    void SetCaret(TextPos caret) { SetSelection(caret, caret); }
    // Replaces the selection (typing, paste, Replace) as one undo step.
    void ReplaceSelection(std::string_view text,
                          TextBuffer::EditKind kind = TextBuffer::EditKind::Other);

    void SelectAll();
    void Copy();
    void Cut();
    void Paste();
    void Undo();
    void Redo();

    bool Modified() const { return buffer_->Modified(); }
    void SetModified(bool modified) { buffer_->SetModified(modified); }

    // Scrolls so that the caret is in view.
    void EnsureCaretVisible();
    // Screen rectangle of the caret in viewport coordinates.
    QRect CaretRect() const;

signals:
    // The caret or the selection moved.
    void caretMoved();
    // The text changed (any edit).
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool event(QEvent* event) override;

private:
    void UpdateMetrics();
    void UpdateScrollBars();
    void MeasureAll();
    void MeasureLines(std::size_t first, std::size_t last);
    // Display column of a byte column (tabs expand to the next multiple of 8).
    std::size_t DisplayColumn(std::size_t line, std::size_t col) const;
    // Byte column nearest a display column.
    std::size_t ColumnAtDisplay(std::size_t line, std::size_t displayCol) const;
    TextPos PositionAt(const QPoint& point) const;
    int VisibleLines() const;
    void MoveCaret(TextPos pos, bool keepAnchor, bool keepDesiredColumn = false);
    TextPos WordLeft(TextPos pos) const;
    TextPos WordRight(TextPos pos) const;
    void Edited(TextPos caret);
    void RestartBlink();
    bool HandleNavigation(QKeyEvent* event);

    std::shared_ptr<TextBuffer> buffer_;
    TextPos caret_;
    TextPos anchor_;
    std::size_t desiredDisplayCol_ = 0;
    std::size_t widestLine_ = 0; // in display columns; grows with edits, exact after BufferChanged
    qreal charWidth_ = 8;
    int lineHeight_ = 16;
    int ascent_ = 12;
    static constexpr int kMargin = 4;
    static constexpr std::size_t kTabWidth = 8;
    bool caretOn_ = true;
    bool dragging_ = false;
    QBasicTimer blinkTimer_;
    QBasicTimer dragTimer_;
    QPoint lastDragPoint_;
};
