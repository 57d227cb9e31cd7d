// SPDX-License-Identifier: GPL-3.0-or-later
// WaveSource on its own: the format fields it copies, reads at the end of a resource, and the
// stream position after opening a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "alert/wave_source.h"
#include "platform/base/file.h"
#include "platform/base/resource.h"
#include "tests/alert/wave/wave_fixture.h"

namespace alvora_test {
namespace {

// Checks WaveSource without a player or device, over sounds held in memory and one temporary file.
// The vectors own the bytes that the resource entries point into, so they are defined before the
// table and must not be resized afterwards. Their sizes lie around the 44-byte header: 49 bytes
// with five samples, 44 with none, and 43, one too few. The tests then follow a source from
// opening through short reads to the end of its data.
std::vector<BYTE> short_resource = WaveFile({1, 2, 3, 4, 5});
std::vector<BYTE> bare_resource = WaveFile({});
std::vector<BYTE> tiny_resource(43, 0);
// OTHER holds the same bytes as FIVE, so only its type can be the ground for refusing it.
const alvora::ResourceEntry entries[] = {
    {0, u"WAVE", 0, u"FIVE", short_resource.data(), static_cast<DWORD>(short_resource.size())},
    {0, u"WAVE", 0, u"BARE", bare_resource.data(), static_cast<DWORD>(bare_resource.size())},
    {0, u"WAVE", 0, u"TINY", tiny_resource.data(), static_cast<DWORD>(tiny_resource.size())},
    {0, u"DATA", 0, u"OTHER", short_resource.data(), static_cast<DWORD>(short_resource.size())},
};
// The count must follow the number of entries above.
const alvora::ResourceTable table{entries, 4};

TEST(WaveSource, ParseHeaderCopiesTheSixFormatFieldsAsTheyStand) {
  WaveHeaderFields fields;
  fields.tag = 0x1234;
  fields.channels = 2;
  fields.rate = 44100;
  fields.align = 4;
  fields.bits = 16;
  std::vector<BYTE> header = WaveFile({}, fields);
  header[28] = 0x78;  // an average rate that does not agree with the rest is copied all the same
  header[29] = 0x56;
  header[30] = 0x34;
  header[31] = 0x12;
  WaveSource source;
  // A non-zero start value shows that ParseHeader clears cbSize, which the 44-byte header does not
  // hold.
  source.Format.cbSize = 7;
  EXPECT_EQ(source.ParseHeader(header.data()), 1);
  EXPECT_EQ(source.Format.wFormatTag, 0x1234);
  EXPECT_EQ(source.Format.nChannels, 2);
  EXPECT_EQ(source.Format.nSamplesPerSec, 44100u);
  EXPECT_EQ(source.Format.nAvgBytesPerSec, 0x12345678u);
  EXPECT_EQ(source.Format.nBlockAlign, 4);
  EXPECT_EQ(source.Format.wBitsPerSample, 16);
  EXPECT_EQ(source.Format.cbSize, 0);
}

TEST(WaveSource, AResourceReadsToItsLastByteAndNoFurther) {
  alvora::RegisterResourceTable(&table);
  WaveSource source;
  // Lower case on purpose: the lookup finds FIVE regardless of case.
  ASSERT_EQ(source.OpenResource(nullptr, u"five"), 1);
  EXPECT_EQ(source.FromResource, 1u);
  // Size includes the header, 44 + 5 = 49, and Position starts just past it.
  EXPECT_EQ(source.Size, 49u);
  EXPECT_EQ(source.Position, 44u);
  BYTE buffer[8] = {};
  EXPECT_EQ(source.Read(buffer, 3), 3u);
  // Position is 47 here, so two of the three bytes asked for remain.
  EXPECT_EQ(source.Read(buffer + 3, 3), 2u);
  EXPECT_EQ(source.Read(buffer, 3), 0u);
  // Also shows that the read at the end left the buffer alone, as it was given the start of it.
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 5), (std::vector<BYTE>{1, 2, 3, 4, 5}));
  source.Close();

  ASSERT_EQ(source.OpenResource(nullptr, u"BARE"), 1);
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  EXPECT_EQ(source.OpenResource(nullptr, u"TINY"), 0) << "shorter than the header";
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  EXPECT_EQ(source.OpenResource(nullptr, u"OTHER"), 0) << "not of type WAVE";
  EXPECT_EQ(source.OpenResource(nullptr, u"MISSING"), 0);
}

TEST(WaveSource, AFileIsReadFromByte44AndClosedByClose) {
  char pattern[] = "/tmp/alvora-source-XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::vector<BYTE> file = WaveFile({9, 8, 7});
  // The unnamed stream is closed when the statement ends, so OpenFile finds the whole file.
  std::ofstream(folder + "/a.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  WaveSource source;
  ASSERT_EQ(source.OpenFile(alvora::FromPosixPath(folder + "/a.wav").c_str()), 1);
  EXPECT_EQ(source.FromResource, 0u);
  ASSERT_NE(source.FileBytes, nullptr);
  BYTE buffer[8] = {};
  // Asking for more than is left gives a short count, not a failure: 47 bytes less the header
  // leave 3.
  EXPECT_EQ(source.Read(buffer, 8), 3u);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 3), (std::vector<BYTE>{9, 8, 7}));
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  source.Close();
  EXPECT_EQ(source.FileBytes, nullptr);
  source.Close();  // a second Close is harmless
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace alvora_test
