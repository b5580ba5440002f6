// The contract between the page's JavaScript and the C++ under it: every
// function the page calls (exported, as Module._NAME) and every function the
// C++ calls back (EM_JS, as pageCalls.NAME in the page's scripts). The names
// are the same in both languages.
//
// Calls back (page_api.cpp), in the page's pageCalls:
//   page_draw(rgba, x, y, width, height)  the rectangle of the 320 x 200 picture that changed;
//                                         rgba: a Uint8Array of the whole picture, 4 bytes a pixel
//   page_next_frame()                     suspends the PC until the next animation frame
//   page_sleep(ms)                        suspends it for ms, or until the page has input for it
//   page_yield()                          suspends it for one task of the browser
//   page_status(text)                     the session's status line (name, paused, speed)
//   page_fullscreen()                     full screen on and off
//   page_save_png(name, rgba)             the screen as shown, to be offered as the PNG `name`
//   page_download(name, bytes)            a file the session made (a key script, a GIF), to be offered
//   page_shot(name, bytes)                a key script's shot: the .raw bytes of the screen
//   page_due(id)                          the moment asked for with page_call_at(ms, id) has come
//
// Exports (page_main.cpp):
//   page_program_name() -> text           the program's name (the page's title, its downloads' names);
//                                         empty when the module's main gave the page no program
//   page_data_dir() -> text               the folder of the page's file system where the data files go
//   page_data_files() -> text             the program's data files, one name a line, fetched from
//                                         beside the page
//   page_key_line() -> text              the program's keys in one line for the page's title line
//                                         (each KeyHelp's brief, or its keys and meaning)
//   page_touch_pad() -> text              the touch pad's places, three to a row, one a line:
//                                         "CODE LABEL" (CODE a KeyboardEvent.code), or empty
//   page_hotkeys() -> text               the hotkeys with a row of --help, for the page's buttons,
//                                         one a line: "COMMAND\tCODE\tALT\tCTRL\tKEYS\tBRIEF"
//                                         (COMMAND a button's id, CODE a KeyboardEvent.code)
//   page_place(width, height) -> int[6]  the picture on a stage of so many device pixels: the
//                                         letterbox x, y, width, height, then the width and height
//                                         of its sharp whole-number enlargement (frame_geometry.h)
//   page_pad_buttons() -> count          how many of a gamepad's standard buttons page_pad reads
//   page_quote_bytes(size) -> bytes      where the page writes bytes from outside ...
//   page_quoted() -> text                ... and has them as the host's messages quote them
//                                         (printable.h)
//   page_script_bytes(size) -> bytes     where the page writes the bytes of the key script for
//                                         the next run (room for size of them), before ...
//   page_script_error() -> text          ... and asks whether it can be played: the line that
//                                         refuses it (named as page_file_name holds), or empty; or ...
//   page_run_live(name) -> status        ... the program with the page's input, until it ends; with
//                                         a recorded session's key script (and its name), that
//                                         first, as fast as the page allows, then on from there
//   page_run_script(url) -> status       ... the program driven by a key script, in virtual time
//   page_script_unreadable(url, reason) -> status   says that the key script could not be had
//   page_key_code() -> char[32]          where the page writes a key's KeyboardEvent.code ...
//   page_key_text() -> char[32]          ... and its KeyboardEvent.key ...
//   page_key(down, repeat, alt, ctrl, meta) -> taken   ... before it hands the key over; 1 if the
//                                         key is the session's (a PC key or a hotkey) and not one
//                                         of the browser's own shortcuts (hotkeys.h), which the
//                                         session sees but the browser gets as well
//   page_file_name() -> char[256]        where the page writes the name of a file of the user's ...
//   page_file_bytes(size) -> bytes       ... and its bytes (room for size of them) ...
//   page_largest_file() -> bytes         the largest file of the user's that the page reads: one
//                                         larger is not read, and given by its size alone
//   page_place_file(kind, first, size) -> index   ... before it asks which data file the file replaces:
//                                         its index in page_data_files, or -1 when it is refused, the
//                                         line that says why then in page_refusal() (data_file_kind.h);
//                                         kind 0 a file, 1 a folder, 2 a file that could not be read;
//                                         size: the size of a file too large to be read, else 0;
//                                         first 1 for the first of files given together (each of
//                                         the others goes to a data file that they have not taken)
//   page_refusal() -> text               the line that refused the last file refused
//   page_file_kept() -> bytes            of the last file placed, the bytes the program reads (its
//                                         first so many): the page keeps those only
//   page_pad(index, buttons, x, y)       a gamepad's controls (bit n of buttons: standard button n)
//   page_pad_gone(index)                 a gamepad unplugged
//   page_focus_lost()                    everything held goes up
//   page_stop()                          switches the PC off at its next service point
//   page_record(on)                      starts or stops a recording: stopped, the session's key
//                                         script and GIF from power-on are offered
//   page_link_script() -> text           the live run so far as a key script from power-on, `off`
//                                         at the end, without checks (for a link); empty with no run
//   page_call_at(ms, id)                 asks for page_due(id) at that emulated time (scripted tests)
//   page_output() -> text                what the program printed in the last run
//   page_shot_bytes() -> bytes           the screen now in the .raw layout (64 768 bytes) ...
//   page_shot_size() -> size             ... and their number
//   page_clock_ms() -> ms                the PC's clock
//
// Exports of the map editor (page_editor.cpp, in mapwalk's page alone), for editor.js:
//   page_editor_open() -> has           opens the editor on the map (0: the program has none)
//   page_editor_key_text() -> char[32]  where the page writes a key's KeyboardEvent.key ...
//   page_editor_key(shift, ctrl) -> what   ... before it hands the key over: 0 not the editor's,
//                                         1 taken, 2 walk (Enter), 3 save (Ctrl+S: the map offered)
//   page_editor_pointer(kind, x, y)      the pointer at (x, y) of the map picture: 0 down, 1 moved, 2 up
//   page_editor_tool(tool)               the pointer's tool: 0 paint, 1 rectangle fill, 2 flood fill,
//                                         3 replace all, 4 eyedropper, 5 select, 6 paste
//   page_editor_tile(n)                  the chosen tile
//   page_editor_command(n)               0 undo, 1 redo, 2 copy, 3 paste at the cursor, 4 fill the selection
//   page_editor_map_picture() -> rgba    the map as the editor draws it, 320 x 320
//   page_editor_palette_picture() -> rgba   the 48 tiles, 320 x 60
//   page_editor_state() -> text          "tile N", "tool N", "cursor C R", "undo N", "redo N",
//                                         "check LINE", a line each (LINE empty: the map can be walked)
//   page_editor_bytes() -> bytes         the 256 bytes of the map
//   page_editor_walk() -> text           empty when the map is the program's map file and may be
//                                         walked, else the rule's line
//   page_editor_file_name() -> char[256], page_editor_file_bytes(size) -> bytes,
//   page_editor_import() -> taken         a .tmj or .csv given, read as maptool import reads it (1),
//                                         or refused (0), the line then in page_editor_refusal()
#pragma once

#include <cstdint>

#include "platform/host/program_info.h"

extern "C" {
void page_draw(const void* rgba, int size, int x, int y, int width, int height);
void page_next_frame();
void page_sleep(int ms);
void page_yield();
void page_status(const char* text);
void page_fullscreen();
void page_save_png(const char* name, const void* rgba, int size);
void page_download(const char* name, const void* bytes, int size);
void page_shot(const char* name, const void* bytes, int size);
void page_due(int id);
}

// Called once by run(), so that the calls back are linked into the module.
void page_api_link();

// The program's map editor (page_main.cpp keeps the program's description;
// page_editor.cpp has the editor's exports).
const pc::host::MapEditing& page_map_editing();
