// The window's event pump: SDL events turned into the engine's posted input and system events.
#include <SDL.h>

#include "engine/engine.h"
#include "engine/render/sdl_renderer.h"

namespace eng {
namespace {

// The mouse is posted as touch 0, in content units.
void postMouse(Engine& engine, TouchPhase phase, int wx, int wy) {
  Vec2 p = engine.renderer().windowToContent(wx, wy);
  engine.postTouch(0, phase, p.x, p.y);
}

// Translates SDL's finger ids into the engine's own touch ids. Began hands out the next number,
// Moved looks it up, and Ended looks it up and forgets it, so an SDL id that is used again later
// starts a new touch.
void postFinger(Engine& engine, PumpState& st, const SDL_TouchFingerEvent& f, TouchPhase phase) {
  int64_t id;
  if (phase == TouchPhase::Began) {
    id = st.fingers[f.fingerId] = st.nextFinger++;
  } else {
    auto it = st.fingers.find(f.fingerId);
    if (it == st.fingers.end()) return;  // began before we were listening
    id = it->second;
    if (phase == TouchPhase::Ended) st.fingers.erase(it);
  }
  // Finger positions are fractions of the window: to window points, then through the letterbox.
  int w = 0, h = 0;
  SDL_Window* window = SDL_GetWindowFromID(f.windowID);
  if (window) SDL_GetWindowSize(window, &w, &h);
  // Without a usable window size the fractions are taken of the stage itself: 0.5, 0.5 gives 240,
  // 160.
  Vec2 p = w > 0 && h > 0 ? engine.renderer().windowToContent(f.x * w, f.y * h)
                          : Vec2{f.x * Stage::kWidth, f.y * Stage::kHeight};
  engine.postTouch(id, phase, p.x, p.y);
}

// Brings SDL's text input in line with the engine's keyboard state, calling SDL only when the two
// differ.
void syncTextInput(Engine& engine) {
  bool want = engine.keys().keyboardUp();
  if (want != static_cast<bool>(SDL_IsTextInputActive())) {
    if (want) SDL_StartTextInput();
    else SDL_StopTextInput();
  }
}

}  // namespace

// Drains SDL's queue and posts what the engine needs; returns false once a close was seen in this
// call. A headless engine or a renderer other than the SDL window has no events to pump and
// reports true. Button, finger and minimised state lives in the renderer's PumpState, since a
// press and its release may arrive in different calls.
bool pumpPlatformEvents(Engine& engine) {
  auto* sdl = dynamic_cast<SdlRenderer*>(&engine.renderer());
  if (engine.headless() || !sdl || sdl->headless()) return true;
  PumpState& st = sdl->pumpState();
  syncTextInput(engine);
  bool open = true;
  // Closing the last window makes SDL send both a window close and a quit, so `open` lets the
  // first one post the exit and ignores the second.
  auto exitOnce = [&] {
    if (!open) return;
    open = false;
    engine.postSystemEvent(SystemEvent::ApplicationExit);
    // The loop ends once the exit event has been handled, in the same frame.
    engine.runtime().post([&engine] { engine.runtime().requestQuit(0); });
  };
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        exitOnce();
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
          exitOnce();
        } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Just flagged here; the pump itself draws nothing.
          st.exposed = true;
        } else if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // Guarded so that a repeated minimise event doesn't suspend twice.
          if (!st.minimised) engine.postSystemEvent(SystemEvent::ApplicationSuspend);
          st.minimised = true;
        } else if (ev.window.event == SDL_WINDOWEVENT_RESTORED) {
          // Restoring from a maximised size comes here too: only a minimised window resumes.
          if (st.minimised) engine.postSystemEvent(SystemEvent::ApplicationResume);
          st.minimised = false;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL also makes mouse events out of touches. The finger cases already post those, so
        // taking them here would count each touch twice.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        st.mouseDown = true;
        postMouse(engine, TouchPhase::Began, ev.button.x, ev.button.y);
        break;
      case SDL_MOUSEMOTION:
        // Movement with no button held is hovering and has no touch to move.
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !st.mouseDown) break;
        postMouse(engine, TouchPhase::Moved, ev.motion.x, ev.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        // A release whose press was not taken here is dropped, so an Ended follows a Began.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !st.mouseDown) break;
        st.mouseDown = false;
        postMouse(engine, TouchPhase::Ended, ev.button.x, ev.button.y);
        break;
      case SDL_FINGERDOWN:
        postFinger(engine, st, ev.tfinger, TouchPhase::Began);
        break;
      case SDL_FINGERMOTION:
        postFinger(engine, st, ev.tfinger, TouchPhase::Moved);
        break;
      case SDL_FINGERUP:
        postFinger(engine, st, ev.tfinger, TouchPhase::Ended);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = ev.type == SDL_KEYDOWN;
        const SDL_Keycode key = ev.key.keysym.sym;
        const KeyPhase phase = down ? KeyPhase::Down : KeyPhase::Up;
        if (key == SDLK_ESCAPE) {
          // Holding a key makes SDL repeat the down event; skipping repeats leaves one Down per
          // press.
          if (!ev.key.repeat) engine.postKey(key_name::kBack, phase);
        } else if (key == SDLK_TAB) {
          // Posted on the way down only, and repeats pass, so a held Tab keeps posting.
          if (down) engine.postKey((ev.key.keysym.mod & KMOD_SHIFT) ? key_name::kShiftTab : key_name::kTab, phase);
        } else if ((key == SDLK_SPACE || key == SDLK_UP || key == SDLK_x) && !engine.keys().keyboardUp()) {
          // The race's controls; while a text field holds the keyboard these keys type instead.
          if (!ev.key.repeat) engine.postKey(key == SDLK_x ? key_name::kPowerUp : key_name::kJump, phase);
        } else if (down && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
          // A held Return submits once.
          if (!ev.key.repeat) engine.postSubmit();
        } else if (down && key == SDLK_BACKSPACE) {
          // Repeats are let through here, so holding the key keeps deleting.
          engine.postBackspace();
        }
        break;
      }
      case SDL_TEXTINPUT:
        // Checked as each event is handled, so text still queued after the keyboard has gone down
        // is dropped.
        if (engine.keys().keyboardUp()) engine.postText(ev.text.text);
        break;
      default:
        break;
    }
  }
  return open;
}

}  // namespace eng
