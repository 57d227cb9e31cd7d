// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/x_screen.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace x_test {
namespace {

namespace fs = std::filesystem;

// Runs a private Xvfb and turns the screen file it keeps into an image. The constructor starts the
// server, polls for the display number it prints, then uses WaitFor to poll for the screen file;
// only then can started_ become true. Grab reads that file afresh on each call and gives a null
// image when it is missing or too short.
bool WaitFor(const std::string& path, int bound_ms) {
  for (int waited = 0; waited < bound_ms; waited += 10) {
    if (fs::exists(path)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace

XScreen::XScreen(const std::string& folder) {
  if (!fs::exists("/usr/bin/Xvfb")) return;
  fs::create_directories(folder);
  // The server takes a display number no other holds and writes it on its standard output.
  frame_file_ = folder + "/Xvfb_screen0";
  const std::string number_file = folder + "/display";
  server_ = std::make_unique<alvora_test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                               "-fbdir", folder, "-nolisten", "tcp", "-nocursor", "-noreset"},
      number_file, folder + "/xvfb.err");
  std::string number;
  for (int waited = 0; waited < 10000 && number.empty(); waited += 10) {
    std::ifstream in(number_file);
    std::getline(in, number);
    if (number.empty()) usleep(10000);
  }
  // After 10 s without a number started_ stays false and display_ empty, though server_ still
  // holds the process.
  if (number.empty()) return;
  display_ = ":" + number;
  started_ = WaitFor(frame_file_, 10000);
}

// The screen file is an XWD dump: a header of big-endian words, a colour table, then the pixels.
QImage XScreen::Grab() const {
  std::ifstream file(frame_file_, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  // The header copied below is 25 words of 4 bytes.
  if (bytes.size() < 100) return QImage();
  uint32_t header[25];
  std::memcpy(header, bytes.data(), sizeof header);
  for (uint32_t& word : header) word = ntohl(word);
  const uint32_t header_size = header[0], width = header[4], height = header[5];
  const uint32_t bytes_per_line = header[12], colours = header[19];
  // The header states its own length, and a colour takes 12 bytes: 256 of them put the pixels 3072
  // bytes after the header.
  const size_t start = header_size + static_cast<size_t>(colours) * 12;
  if (bytes.size() < start + static_cast<size_t>(bytes_per_line) * height) return QImage();
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  // Goes row by row, since rows in the file and in the image may be padded differently.
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(image.scanLine(static_cast<int>(y)), bytes.data() + start + y * bytes_per_line,
                width * 4);
  return image;
}

}  // namespace x_test
