// The "Telemetry scope" window: the strips of a ScopeWindow drawn with Dear ImGui's plot widgets,
// the idle records shaded and the values past the caps marked with their numbers over them.
#pragma once

#include "tools/host/scope_feed.h"

namespace imgui_host {

// Where the scope first appears on screen: right of the plug-in's window.
constexpr float kScopeWindowX = 480.0f;
constexpr float kScopeWindowY = 10.0f;
// Where the playback's controls first appear on screen: below the scope.
constexpr float kPlaybackWindowX = kScopeWindowX;
constexpr float kPlaybackWindowY = 652.0f;
// The keys of --interactive, as the playback window and --help name them.
constexpr const char* kPlaybackKeys =
    "keys: space pause, right/N step, left/B back,\n"
    "      G go to a frame (1200) or a time (20.5s)";

// Where a scope shot has it: alone in the picture, at its top left.
constexpr float kScopeShotX = 10.0f;
constexpr float kScopeShotY = 10.0f;

// In an ImGui frame. shot: placed at the shot's place every frame; otherwise placed once and
// left where the person moves it.
void DrawScope(const host::ScopeWindow& window, bool shot);

}  // namespace imgui_host
