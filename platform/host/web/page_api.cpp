// The calls back into the page (page_api.h).
#include "platform/host/web/page_api.h"

#include <emscripten.h>

EM_JS(void, page_draw, (const void* rgba, int size, int x, int y, int width, int height), {
  pageCalls.page_draw(HEAPU8.subarray(rgba, rgba + size), x, y, width, height);
});
EM_JS(void, page_next_frame, (), {
  Asyncify.handleSleep(function(wake) { pageCalls.page_next_frame(wake); });
});
EM_JS(void, page_sleep, (int ms), {
  Asyncify.handleSleep(function(wake) { pageCalls.page_sleep(ms, wake); });
});
EM_JS(void, page_yield, (), {
  Asyncify.handleSleep(function(wake) { pageCalls.page_yield(wake); });
});
EM_JS(void, page_status, (const char* text), { pageCalls.page_status(UTF8ToString(text)); });
EM_JS(void, page_fullscreen, (), { pageCalls.page_fullscreen(); });
EM_JS(void, page_save_png, (const char* name, const void* rgba, int size), {
  pageCalls.page_save_png(UTF8ToString(name), HEAPU8.slice(rgba, rgba + size));
});
EM_JS(void, page_download, (const char* name, const void* bytes, int size), {
  pageCalls.page_download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_shot, (const char* name, const void* bytes, int size), {
  pageCalls.page_shot(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_due, (int id), { pageCalls.page_due(id); });

// A module takes an object out of a static library only for a symbol it
// needs, and EM_JS definitions are none: run() (page_main.cpp) calls this,
// which brings the calls back into every program's module.
void page_api_link() {}
