// InputField: a single-line text entry with a caret and an optional maximum length.
//
// Lengths and caret positions count characters (UTF-8 code points), never bytes; text that is not
// valid UTF-8 and control characters (line breaks, tabs) never get in. characterLimit 0 means no
// limit of the field's own (a hard bound of kMaxCharacters still holds).
// A press on the field focuses it; while focused it reads Input's typed text and the editing keys
// (Backspace, Delete, Left, Right, Home, End) each frame; Return, Escape, a press elsewhere or
// hiding it ends the edit (onEndEdit). onValueChanged reports every change of the text.
// The shown text (textComponent) and the placeholder (shown while empty) follow the field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/UiEvent.h"

namespace Engine {

class InputField : public Behaviour<InputField>, public PointerHandler {
public:
    static constexpr std::size_t kMaxCharacters = 10000;

    std::string text;
    int characterLimit = 0;
    bool interactable = true;
    bool readOnly = false;
    Handle<Text> textComponent;
    Handle<Node> placeholder;
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    // Replaces the text (cleaned and cut to the limit); the caret stays where it was, or at the end.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string_view value);
    std::size_t CharacterCount() const;
    std::size_t CaretPosition() const;
    void SetCaretPosition(std::size_t position);

    // Editing at the caret, as the keys do; each notifies onValueChanged when the text changed.
    void Insert(std::string_view utf8);
    void Backspace();
    void Delete();
    void MoveCaretLeft();
    void MoveCaretRight();
    void MoveCaretToStart() { SetCaretPosition(0); }
    void MoveCaretToEnd() { SetCaretPosition(CharacterCount()); }

    bool IsFocused() const { return _focused; }
    void ActivateInputField();
    void DeactivateInputField();

    void Awake() override;
    void Update() override;
    void LateUpdate() override { UpdateVisuals(); }
    void OnHidden() override { DeactivateInputField(); }

    bool HandlesPress() const override { return true; }
    void OnPointerDown(const PointerEvent&) override { ActivateInputField(); }
    void OnDeselect() override { DeactivateInputField(); }

    static void Describe(TypeBuilder<InputField>& t);

private:
    std::size_t Limit() const;
    std::string Clean(std::string_view value) const;
    void Changed(const std::string& before);
    void UpdateVisuals();

    std::size_t _caret = 0;
    bool _focused = false;
};

}  // namespace Engine
