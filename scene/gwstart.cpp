// GWSTART: the map-walk scene.
//
// The map is seen through a 9 x 5 window of 20 x 20 tiles at (70, 50) to
// (249, 149), the player's figure fixed at (150, 90). Everything is composed
// in an off-screen scene buffer first: a move draws the newly visible strip
// of tiles beside the view, then slides the window over the buffer in four
// steps of 5 pixels, each step copied to the screen as one rectangle with the
// figure already on it.
#include "scene/gwstart.h"

#include <cstdint>

#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"

using namespace GWSTART;

namespace {

constexpr std::uint16_t first_blocking_tile = 10;

struct my_pics {
  int position;  // figure group: 0 up, 1 down, 2 left, 3 right
  int number;    // animation frame within the group, 0 to 2
};

// One of the eight moves: its key, the change of the player's cell, the
// figure group it shows, and the rectangle of the scene buffer saved before
// its steps (the whole new view and every place the figure is drawn).
struct Move {
  KeyFlag* flag;
  int dx, dy;
  int position;
  std::uint16_t x1, y1, x2, y2;
};

// In the order the walk loop tests them.
const Move moves[] = {
    {&END, -1, +1, 2, 50, 70, 249, 169},   //
    {&HOME, -1, -1, 2, 50, 30, 249, 149},  //
    {&PGUP, +1, -1, 3, 70, 30, 269, 149},  //
    {&PGDN, +1, +1, 3, 70, 50, 269, 169},  //
    {&RIGHT, +1, 0, 3, 70, 50, 269, 149},  //
    {&LEFT, -1, 0, 2, 50, 50, 249, 149},   //
    {&DOWN, 0, +1, 1, 70, 50, 249, 169},   //
    {&UP, 0, -1, 0, 70, 30, 249, 149},     //
};

// The player's cell keeps the 9 x 5 window inside the map.
bool inside_border(int column, int row) { return column >= 4 && column <= 11 && row >= 2 && row <= 13; }

// Ends the program by the fatal-error convention when the map file cannot
// be opened, is shorter than 256 bytes or names a tile that does not exist:
// drawing such a map would read tile blocks that are not there.
[[noreturn]] void map_file_error() {
  setvmode(3);
  dos::printf("Map file error!\n");
  dos::exit(-1);
}

void read_map(std::uint16_t (&map)[16][16]) {
  dos::FILE* stream = dos::fopen(map_file, "rb");
  if (!stream) map_file_error();
  bool good = true;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const int byte = dos::fgetc(stream);
      map[row][column] = std::uint16_t(byte);
      if (byte == EOF || byte >= tile_count) good = false;
    }
  }
  dos::fclose(stream);
  if (!good) map_file_error();
}

// Tab flashes from 200 % down to 101 %; the Shift keys dim and brighten the
// master palette in ramps of 20 points between 20 % and 100 %.
void brightness_keys(std::uint16_t& screen_bright) {
  if (TAB == 1)
    for (int i = 0; i < 100; ++i) brightCtrl(0, 256, R_, G_, B_, std::int16_t(200 - i));
  if (LSHIFT == 1 && screen_bright > 20) {
    for (int i = 1; i <= 20; ++i) brightCtrl(0, 256, R_, G_, B_, std::int16_t(screen_bright - i));
    screen_bright -= 20;
  }
  if (RSHIFT == 1 && screen_bright < 100) {
    for (int i = 1; i <= 20; ++i) brightCtrl(0, 256, R_, G_, B_, std::int16_t(screen_bright + i));
    screen_bright += 20;
  }
}

}  // namespace

void new_start() {
  std::uint16_t map[16][16];
  FarPtr tile[tile_count];
  FarPtr player_pic[16];
  FarPtr back_pic;
  FarPtr backup_back_pic;
  std::uint16_t rol_posx = 4;
  std::uint16_t rol_posy = 2;
  my_pics rol_pic = {3, 1};  // the first view shows figure 10, group 3, frame 1
  std::uint16_t screen_bright = 100;

  // Setting up: the map, the figures and tiles cut out of the picture sheet,
  // the scene buffer with the first view.
  read_map(map);
  fill_box(0, 0, 319, 199, 0);

  readpcxfilebuf(picture_sheet, &back_pic, 0);
  for (std::uint16_t k = 0; k < 12; ++k) {
    imagesize256(16 * k, 50, 16 * k + 15, 65, &player_pic[k]);
    getimagevirtual(16 * k, 50, 16 * k + 15, 65, player_pic[k], back_pic);
  }
  dos::farfree(back_pic);

  readpcxfilebuf(picture_sheet, &back_pic, tile_sheet_offset);
  for (std::uint16_t r = 0; r < 3; ++r) {
    for (std::uint16_t c = 0; c < 16; ++c) {
      const int n = 16 * r + c;
      imagesize256(20 * c, 20 * r, 20 * c + 19, 20 * r + 19, &tile[n]);
      getimagevirtual(20 * c, 20 * r, 20 * c + 19, 20 * r + 19, tile[n], back_pic);
    }
  }
  dos::farfree(back_pic);

  imagesize256(0, 0, 319, 199, &back_pic);
  memtomem(dos::FP_SEG(back_pic), dos::FP_OFF(back_pic), pc::kVideoSegment, 0, 64000, 1);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 9; ++c)
      getcomposition(tile[map[rol_posy - 2 + r][rol_posx - 4 + c]], std::uint16_t(70 + 20 * c),
                     std::uint16_t(50 + 20 * r), back_pic, 1);

  monitor_onoff(1);
  displaypcxbuf(back_pic, 1);
  putimage256(150, 90, 1, player_pic[10]);
  monitor_onoff(0);

  // The walk.
  while (ESC == 0) {
    brightness_keys(screen_bright);
    for (const Move& move : moves) {
      if (*move.flag != 1) continue;
      rol_pic.position = move.position;
      const int column = rol_posx + move.dx, row = rol_posy + move.dy;
      if (!inside_border(column, row) || map[row][column] >= first_blocking_tile) {
        *move.flag = 0;
        continue;
      }
      rol_posx = std::uint16_t(column);
      rol_posy = std::uint16_t(row);
      if (++rol_pic.number > 2) rol_pic.number = 0;
      const FarPtr figure = player_pic[3 * rol_pic.position + rol_pic.number];
      const int dx = move.dx, dy = move.dy;

      // The newly visible strips: the column beside the view, then the row.
      // A diagonal move draws one more tile at the far end of each: its
      // middle steps show a corner that lies in neither the old view nor the
      // new one, which would otherwise come out of whatever the buffer held.
      if (dx != 0)
        for (int k = dy > 0 ? -1 : 0; k < (dy < 0 ? 6 : 5); ++k)
          getcomposition(tile[map[rol_posy - 2 + k][rol_posx + 4 * dx]], std::uint16_t(150 + 100 * dx),
                         std::uint16_t(50 + 20 * dy + 20 * k), back_pic, 1);
      if (dy != 0)
        for (int k = dx > 0 ? -1 : 0; k < (dx < 0 ? 10 : 9); ++k)
          getcomposition(tile[map[rol_posy + 2 * dy][rol_posx - 4 + k]], std::uint16_t(70 + 20 * dx + 20 * k),
                         std::uint16_t(90 + 60 * dy), back_pic, 1);

      imagesize256(move.x1, move.y1, move.x2, move.y2, &backup_back_pic);
      getimagevirtual(move.x1, move.y1, move.x2, move.y2, backup_back_pic, back_pic);
      for (int s = 5; s <= 20; s += 5) {
        getcomposition(figure, std::uint16_t(150 + s * dx), std::uint16_t(90 + s * dy), back_pic, 0);
        virtualscreen2(std::uint16_t(70 + s * dx), std::uint16_t(50 + s * dy), std::uint16_t(249 + s * dx),
                       std::uint16_t(149 + s * dy), 70, 50, 1, back_pic);
        getcomposition(backup_back_pic, move.x1, move.y1, back_pic, 1);
      }
      // Drawn one tile against the move, the saved rectangle brings the new
      // view to the window's place in the buffer.
      getcomposition(backup_back_pic, std::uint16_t(move.x1 - 20 * dx), std::uint16_t(move.y1 - 20 * dy), back_pic,
                     1);
      dos::farfree(backup_back_pic);
    }
  }

  // Teardown: the screen cleared while dark, every block and buffer released.
  monitor_onoff(1);
  fill_box(0, 0, 319, 199, 0);
  monitor_onoff(0);
  for (FarPtr t : tile) dos::farfree(t);
  for (int k = 0; k < 12; ++k) dos::farfree(player_pic[k]);
  dos::farfree(back_pic);
}
