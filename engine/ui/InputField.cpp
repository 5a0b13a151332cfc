/*
 * Edits one line of UTF-8 text at a caret and keeps a Text and a placeholder node in step with it.
 * While focused, Update feeds the frame's typed text and then its key presses into the same
 * editing methods that code can call. Those methods and SetText end in Changed, which refreshes
 * the visuals and fires onValueChanged if the text differs. The public text field may be written
 * directly, so the editing methods clean it again and clamp the caret before using either.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"

namespace Engine {

std::size_t InputField::Limit() const {
    // Zero and negative limits both mean the hard bound; a characterLimit of 20 gives 20, and
    // 50000 gives 10000.
    if (characterLimit <= 0) return kMaxCharacters;
    return std::min<std::size_t>(static_cast<std::size_t>(characterLimit), kMaxCharacters);
}

// Valid UTF-8 without control characters, at most Limit() characters.
std::string InputField::Clean(std::string_view value) const {
    std::string valid = Utf8Sanitize(value);
    std::string out;
    out.reserve(valid.size());
    // Filtering byte by byte is sound because the bytes of a multi-byte UTF-8 character are all
    // 0x80 or above. "a\tb" becomes "ab".
    for (unsigned char c : valid)
        if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
    // The cut comes last, so dropped control characters don't use up the limit.
    return Utf8Truncate(out, Limit());
}

std::size_t InputField::CharacterCount() const {
    return Utf8Length(text);
}

std::size_t InputField::CaretPosition() const {
    // _caret can lie past the end after a direct write to text, so it is clamped on reading.
    return std::min(_caret, CharacterCount());
}

void InputField::SetCaretPosition(std::size_t position) {
    _caret = std::min(position, CharacterCount());
}

void InputField::SetText(std::string value) {
    // The copy must be taken before the text is replaced, or Changed would have nothing to compare
    // with. readOnly does not stop this path, only Insert, Backspace and Delete.
    std::string before = text;
    SetTextWithoutNotify(value);
    Changed(before);
}

void InputField::SetTextWithoutNotify(std::string_view value) {
    text = Clean(value);
    // A caret at 5 moves to 3 when the new text has three characters.
    _caret = std::min(_caret, CharacterCount());
    UpdateVisuals();
}

void InputField::Changed(const std::string& before) {
    // The visuals come first, so listeners already find the widget showing the new text.
    UpdateVisuals();
    if (text != before) onValueChanged.Invoke(text);
}

void InputField::Insert(std::string_view utf8) {
    if (readOnly || utf8.empty()) return;
    std::string before = text;
    text = Clean(text);  // code may have written the field directly
    std::size_t count = Utf8Length(text);
    std::size_t caret = std::min(_caret, count);
    // With a limit of 5, text "abc" and the caret at 1, room is 2: inserting "xyz" adds "xy",
    // giving "axybc" with the caret at 3. The subtraction is guarded because size_t would wrap
    // around below zero.
    std::size_t room = Limit() > count ? Limit() - count : 0;
    std::string add = Utf8Truncate(Clean(utf8), room);
    if (add.empty()) {
        // Nothing fits or survives cleaning, but the Clean above may have altered the text, and
        // that still counts as a change.
        Changed(before);
        return;
    }
    text.insert(Utf8Offset(text, caret), add);
    _caret = caret + Utf8Length(add);
    Changed(before);
}

void InputField::Backspace() {
    if (readOnly) return;
    std::string before = text;
    text = Clean(text);
    std::size_t caret = std::min(_caret, Utf8Length(text));
    if (caret > 0) {
        // Characters can span several bytes, so both ends of the erased range are looked up as
        // byte offsets.
        std::size_t from = Utf8Offset(text, caret - 1), to = Utf8Offset(text, caret);
        text.erase(from, to - from);
        _caret = caret - 1;
    }
    Changed(before);
}

void InputField::Delete() {
    if (readOnly) return;
    std::string before = text;
    text = Clean(text);
    std::size_t caret = std::min(_caret, Utf8Length(text));
    std::size_t from = Utf8Offset(text, caret), to = Utf8Offset(text, caret + 1);
    text.erase(from, to - from);
    // The character after the caret goes, so the caret keeps its place; the store only writes back
    // the clamped value.
    _caret = caret;
    Changed(before);
}

void InputField::MoveCaretLeft() {
    std::size_t caret = CaretPosition();
    _caret = caret > 0 ? caret - 1 : 0;
}

void InputField::MoveCaretRight() {
    SetCaretPosition(CaretPosition() + 1);
}

void InputField::ActivateInputField() {
    // An already focused field returns here, so a second press leaves the caret where it is.
    if (!interactable || !GetNodePtr() || !CanvasGroup::InteractableAt(GetNode()) || _focused) return;
    _focused = true;
    _caret = CharacterCount();
    EventSystem::SetSelected(this);
}

void InputField::DeactivateInputField() {
    if (!_focused) return;
    // Cleared before the selection changes: if that leads back here through OnDeselect, the guard
    // returns at once and onEndEdit fires only once.
    _focused = false;
    if (EventSystem::Selected() == this) EventSystem::SetSelected(nullptr);
    onEndEdit.Invoke(text);
}

void InputField::Awake() {
    text = Clean(text);
    _caret = CharacterCount();
    UpdateVisuals();
}

void InputField::Update() {
    if (!_focused) return;
    // Typed text first, then the editing keys in their order: one frame rarely holds both.
    if (!Input::InputString().empty()) Insert(Input::InputString());
    for (Key key : Input::KeyPressOrder()) {
        // An onValueChanged listener may end the edit in the middle of the loop; the remaining
        // keys must then not reach the text.
        if (!_focused) return;
        switch (key) {
            case Key::Backspace:
                Backspace();
                break;
            case Key::Delete:
                Delete();
                break;
            case Key::Left:
                MoveCaretLeft();
                break;
            case Key::Right:
                MoveCaretRight();
                break;
            case Key::Home:
                MoveCaretToStart();
                break;
            case Key::End:
                MoveCaretToEnd();
                break;
            default:
                break;
        }
    }
    // Checked after the loop, so edits made in the same frame are part of the text that onEndEdit
    // reports.
    if (Input::GetKeyDown(Key::Return) || Input::GetKeyDown(Key::Escape)) DeactivateInputField();
}

void InputField::UpdateVisuals() {
    if (Text* shown = textComponent.Get()) shown->text = text;
    if (Node* p = placeholder.Get()) p->SetShown(text.empty());
}

void InputField::Describe(TypeBuilder<InputField>& t) {
    t.Field("text", &InputField::text)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("interactable", &InputField::interactable)
        .Field("readOnly", &InputField::readOnly)
        .Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("onValueChanged", &InputField::onValueChanged)
        .Field("onEndEdit", &InputField::onEndEdit)
        .Operation("SetText", &InputField::SetText)
        .Operation("ActivateInputField", &InputField::ActivateInputField)
        .Operation("DeactivateInputField", &InputField::DeactivateInputField);
}

}  // namespace Engine
