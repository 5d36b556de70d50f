// The window's input queue: SDL events, however close together, reach Dear
// ImGui as a player made them, in order. A Dear ImGui context with a text
// field and a button stands in for the window; the events are built as
// SDL's X11 driver delivers them.
#include "imgui_context.h"
#include "sdl_window.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ostrevin_host::InputQueue;

SDL_Event key(SDL_Keycode sym, SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE, bool repeat = false)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char* characters)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", characters);
    return e;
}

SDL_Event motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event button(int x, int y, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A character typed as SDL reports it: the key, its text, the release.
void type(std::vector<SDL_Event>* events, const std::string& characters)
{
    for (char c : characters) {
        const SDL_Scancode code = c >= 'a' && c <= 'z' ? SDL_Scancode(SDL_SCANCODE_A + (c - 'a')) : SDL_SCANCODE_SPACE;
        const char one[2] = {c, 0};
        events->push_back(key(c, code, true));
        events->push_back(text(one));
        events->push_back(key(c, code, false));
    }
}

void press(std::vector<SDL_Event>* events, SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE)
{
    events->push_back(key(sym, code, true, mod));
    events->push_back(key(sym, code, false, mod));
}

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_ = std::make_unique<ostrevin_host::HeadlessContext>(ImVec2(640, 480));
        scope_ = std::make_unique<ostrevin_host::ContextScope>(ui_->get());
        ImGuiIO& io = ImGui::GetIO();
        // As the SDL backend maps them, and no other key.
        for (int& k : io.KeyMap) k = -1;
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
        io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
        io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
        io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
        io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
        io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
        io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
        frame();
        frame();  // the text field has the keyboard
    }
    void TearDown() override
    {
        scope_.reset();
        ui_.reset();
    }

    static int callback(ImGuiInputTextCallbackData* data)
    {
        WindowInput* self = static_cast<WindowInput*>(data->UserData);
        if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory)
            self->history += data->EventKey == ImGuiKey_UpArrow ? "U" : "D";
        return 0;
    }

    // A text field that takes the keyboard when nothing else holds it, and a button.
    void frame()
    {
        input_.applyMouse();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 480));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::SetCursorPos(ImVec2(100, 100));
        if (ImGui::Button("button", ImVec2(100, 40))) ++clicks;
        ImGui::SetCursorPos(ImVec2(100, 300));
        // As the console window asks: not in two frames running.
        if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseDown(0) && ImGui::GetFrameCount() - focusAsked_ > 1) {
            ImGui::SetKeyboardFocusHere();
            focusAsked_ = ImGui::GetFrameCount();
        }
        if (ImGui::InputText("##line", buffer_, sizeof buffer_,
                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory, &callback,
                             this)) {
            lines.push_back(buffer_);
            buffer_[0] = 0;
        }
        ImGui::End();
        ImGui::Render();
    }

    // Everything at once, as if it all came between two frames; then
    // frames until every event has had its own. While no widget has the
    // keyboard (after Enter, after a click), the text field is about to
    // take it back, and the keys wait for it, as the window has them wait.
    void deliver(const std::vector<SDL_Event>& events)
    {
        for (const SDL_Event& e : events) input_.push(e);
        for (int i = 0; i < 400 && !input_.empty(); ++i) {
            input_.feed(ui_->get()->ActiveId == 0 && !input_.mouseDown());
            frame();
        }
        ASSERT_TRUE(input_.empty());
        for (int i = 0; i < 3; ++i) frame();
    }

    std::string typed() const { return buffer_; }

    std::unique_ptr<ostrevin_host::HeadlessContext> ui_;
    std::unique_ptr<ostrevin_host::ContextScope> scope_;
    InputQueue input_;
    char buffer_[256] = {};
    std::vector<std::string> lines;
    std::string history;
    int clicks = 0;
    int focusAsked_ = -10;
};

TEST_F(WindowInput, LinesTypedBetweenTwoFramesStayApart)
{
    std::vector<SDL_Event> events;
    type(&events, "help");
    press(&events, SDLK_RETURN, SDL_SCANCODE_RETURN);
    type(&events, "bogus");
    press(&events, SDLK_RETURN, SDL_SCANCODE_RETURN);
    type(&events, "ab");
    press(&events, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    type(&events, "c");
    deliver(events);
    EXPECT_EQ(lines, (std::vector<std::string>{"help", "bogus"}));
    EXPECT_EQ(typed(), "ac");
}

TEST_F(WindowInput, EveryPressOfAKeyActs)
{
    // Up, released and pressed again at once: SDL drops the release and
    // marks the second press a repeat.
    std::vector<SDL_Event> events{key(SDLK_UP, SDL_SCANCODE_UP, true), key(SDLK_UP, SDL_SCANCODE_UP, true, 0, true),
                                  key(SDLK_UP, SDL_SCANCODE_UP, false)};
    press(&events, SDLK_DOWN, SDL_SCANCODE_DOWN);
    press(&events, SDLK_UP, SDL_SCANCODE_UP);
    deliver(events);
    EXPECT_EQ(history, "UUDU");
}

TEST_F(WindowInput, KeysKeepTheirModifiers)
{
    // Ctrl+A selects all, so the next character replaces the line; with
    // Ctrl let go at once, A would type an 'a' after "abc".
    std::vector<SDL_Event> events;
    type(&events, "abc");
    events.push_back(key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true, KMOD_LCTRL));
    press(&events, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    events.push_back(key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false));
    type(&events, "x");
    deliver(events);
    EXPECT_EQ(typed(), "x");
}

TEST_F(WindowInput, ClicksBetweenTwoFramesAllCount)
{
    deliver({motion(150, 120), button(150, 120, true), button(150, 120, false), button(150, 120, true),
             button(150, 120, false)});
    EXPECT_EQ(clicks, 2);
    // A press on the button and a release away from it is no click.
    deliver({button(150, 120, true), motion(400, 400), button(400, 400, false)});
    EXPECT_EQ(clicks, 2);
}

TEST_F(WindowInput, KeysAfterAClickReachTheTextField)
{
    std::vector<SDL_Event> events{motion(150, 120), button(150, 120, true), button(150, 120, false)};
    type(&events, "ok");
    press(&events, SDLK_RETURN, SDL_SCANCODE_RETURN);
    events.push_back(button(150, 120, true));
    events.push_back(button(150, 120, false));
    type(&events, "ok");
    deliver(events);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(lines, std::vector<std::string>{"ok"});
    EXPECT_EQ(typed(), "ok");
}

TEST_F(WindowInput, NothingOfTheKeyboardPassesWhileHeld)
{
    std::vector<SDL_Event> events;
    type(&events, "x");
    for (const SDL_Event& e : events) input_.push(e);
    for (int i = 0; i < 5; ++i) {
        input_.feed(true);
        frame();
    }
    EXPECT_EQ(input_.size(), events.size());
    EXPECT_EQ(typed(), "");
}

} // namespace
