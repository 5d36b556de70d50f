#include "console_window.h"

#include "console.h"
#include "history_file.h"
#include "language.h"

#include <imgui_internal.h>

#include <algorithm>

namespace ostrevin_host {

namespace {

const ImU32 kErrorColour = IM_COL32(255, 110, 100, 255);
const ImU32 kInputColour = IM_COL32(140, 200, 255, 255);
const ImU32 kNoteColour = IM_COL32(200, 200, 140, 255);

} // namespace

void ConsoleWindow::add(const std::string& text, Kind kind)
{
    lines_.push_back(Line{text, kind});
    while (lines_.size() > 2000) lines_.pop_front();
    scrollDown_ = true;
}

void ConsoleWindow::draw(float displayWidth, float displayHeight)
{
    shown = false;
    // Bottom right, over the orange end of the pitch.
    const ImVec2 size(std::min(520.0f, displayWidth - 32), std::min(300.0f, displayHeight - 32));
    ImGui::SetNextWindowPos(ImVec2(displayWidth - 16 - size.x, displayHeight - 16 - size.y), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Console", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::End();
        return;
    }
    ImGui::BeginChild("##log", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), true);
    // Long lines wrap at the window's edge.
    ImGui::PushTextWrapPos(0.0f);
    for (const Line& l : lines_) {
        const bool coloured = l.kind != Kind::Output;
        if (coloured)
            ImGui::PushStyleColor(ImGuiCol_Text, l.kind == Kind::Error  ? kErrorColour
                                                 : l.kind == Kind::Note ? kNoteColour
                                                                        : kInputColour);
        ImGui::TextUnformatted(l.text.c_str(), l.text.c_str() + l.text.size());
        if (coloured) ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    if (scrollDown_) ImGui::SetScrollHereY(1.0f);
    scrollDown_ = false;
    ImGui::EndChild();
    // The input line keeps the keyboard whenever no other widget holds
    // it. Dear ImGui gives it the keyboard in the next frame; asked
    // again then, it would take the keyboard once more in the frame
    // after, from a widget just clicked. Nor does it while a popup is open
    // (a combo's list, a menu): taking the keyboard would close it.
    if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(0) && ImGui::GetFrameCount() - focusAsked_ > 1 &&
        GImGui->OpenPopupStack.Size == 0) {
        ImGui::SetKeyboardFocusHere();
        focusAsked_ = ImGui::GetFrameCount();
    }
    ImGui::SetNextItemWidth(-1);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory |
                                      ImGuiInputTextFlags_CallbackCompletion;
    const bool submitted = ImGui::InputText("##line", input_, sizeof input_, flags, &ConsoleWindow::callback, this);
    // A window that comes up (a settings window opened) takes no
    // keyboard from the input line; a click elsewhere still does.
    if (ImGui::IsItemActive()) GImGui->ActiveIdNoClearOnFocusLoss = true;
    if (submitted) {
        const std::string line = input_;
        input_[0] = 0;
        historyPos_ = -1;
        rememberLine(&history, line);
        submit(line);
    }
    shown = true;
    ImGui::End();
}

int ConsoleWindow::callback(ImGuiInputTextCallbackData* data)
{
    ConsoleWindow* self = static_cast<ConsoleWindow*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) self->browse(data);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion) self->complete(data);
    return 0;
}

void ConsoleWindow::replace(ImGuiInputTextCallbackData* data, int from, int to, const std::string& text)
{
    data->DeleteChars(from, to - from);
    data->InsertChars(from, text.c_str(), text.c_str() + text.size());
}

// Up: the line before in the history; Down: the one after, and after the
// last, the line that was being typed.
void ConsoleWindow::browse(ImGuiInputTextCallbackData* data)
{
    if (data->EventKey == ImGuiKey_UpArrow) {
        if (history.empty() || historyPos_ == 0) return;
        if (historyPos_ < 0) {
            typed_.assign(data->Buf, std::size_t(data->BufTextLen));
            historyPos_ = int(history.size()) - 1;
        } else {
            --historyPos_;
        }
        replace(data, 0, data->BufTextLen, history[std::size_t(historyPos_)]);
    } else if (data->EventKey == ImGuiKey_DownArrow) {
        if (historyPos_ < 0) return;
        if (++historyPos_ >= int(history.size())) {
            historyPos_ = -1;
            replace(data, 0, data->BufTextLen, typed_);
        } else {
            replace(data, 0, data->BufTextLen, history[std::size_t(historyPos_)]);
        }
    }
}

// Tab: one candidate replaces the word before the cursor (with a space
// after it, unless it is a folder); several complete it as far as they
// agree, and when they agree no further, they are listed in the log.
void ConsoleWindow::complete(ImGuiInputTextCallbackData* data)
{
    const std::string before(data->Buf, std::size_t(data->CursorPos));
    const std::vector<std::string> candidates = console_.completions(before);
    if (candidates.empty()) return;
    const bool spaceFollows = data->CursorPos < data->BufTextLen && data->Buf[data->CursorPos] == ' ';
    const CompletionEdit edit = completeWord(before, candidates, spaceFollows);
    if (edit.kind == CompletionEdit::Replace) {
        replace(data, int(edit.start), data->CursorPos, edit.text);
        return;
    }
    std::string list;
    for (const std::string& c : candidates) list += (list.empty() ? "" : "  ") + c;
    add(list, Kind::Note);
}

} // namespace ostrevin_host
