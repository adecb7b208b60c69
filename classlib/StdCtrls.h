// Standard controls over the platform's own (Windows builds only): combo boxes and memos.
//
// A TComboBox keeps its items in its window (made on demand): Items reads and changes them
// through the control's messages, so what the helpers see is what the control holds. Items are
// UTF-16 strings with an optional object pointer (never owned) each; the list is not sorted.
// Re-creating the window loses the items.
#pragma once

#include "Controls.h"

#include <string>
#include <vector>

class TComboBox;

class TComboBoxStrings {
public:
    explicit TComboBoxStrings(TComboBox* combo) : FCombo(combo) {}

    int Count() const;
    // Raises EListError "List index out of bounds (<index>)" outside the list.
    std::u16string Strings(int index) const;
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* object);
    // The first item equal to text with letter case ignored (the control's exact search), or -1.
    int IndexOf(const std::u16string& text) const;
    int Add(const std::u16string& text);
    void Insert(int index, const std::u16string& text);
    void Delete(int index);
    // Moves an item, with its object, from one index to another.
    void Move(int from, int to);
    void Clear();

private:
    void CheckIndex(int index) const;
    HWND Window() const;

    TComboBox* FCombo;
};

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);

    TComboBoxStrings& Items() { return FItems; }
    // The selected item, -1 for none.
    int ItemIndex();
    void SetItemIndex(int index);

    CL_CLASS_NAME(TComboBox)

protected:
    void CreateWnd() override;

private:
    TComboBoxStrings FItems;
};

// A multi-line edit control with a vertical scroll bar, holding lines.
//
// Lines added at the end, and text added to the last line, reach the window as that text alone,
// put in place of an empty selection at the end of the window's text (then scrolled into view):
// a word-wrapping edit control lays a whole new text out again, line by line, which on a long
// text costs far more than the text itself. SetLines and a new window send the whole text. The
// window takes text of any length.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    const std::vector<std::string>& Lines() const { return FLines; }
    void AddLine(const std::string& line);
    void AddLines(const std::vector<std::string>& lines);
    // Adds text at the end of the last line (a line of its own when there is none).
    void AppendToLastLine(const std::string& text);
    void SetLines(const std::vector<std::string>& lines);
    // The text the window shows (its lines joined by CR LF).
    std::string WindowText();
    void SetFont(HFONT font);

    CL_CLASS_NAME(TMemo)

protected:
    void CreateWnd() override;

private:
    void UpdateWindowText();
    void AppendWindowText(const std::string& text);

    std::vector<std::string> FLines;
    HFONT FFont = nullptr;  // not owned
};
