#include "input/ByteSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "TestFiles.h"
#include "core/ErrorText.h"

namespace {

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
  return bytes;
}

enum class Kind { kMemory, kFile, kPipe };

// Reads, skips and reads past the end of 200 000 bytes, whatever holds them:
// the skips cross the 64 KiB buffer, and a file skips its largest by moving
// its position.
TEST(ByteSourceTest, ReadsSkipsAndEndsTheSameOverMemoryFilesAndPipes) {
  const std::vector<uint8_t> data = pattern(200000);
  for (Kind kind : {Kind::kMemory, Kind::kFile, Kind::kPipe}) {
    ScratchDir dir;
    ByteSource source;
    std::thread writer;
    if (kind == Kind::kMemory) {
      source.openMemory(data.data(), data.size());
    } else if (kind == Kind::kFile) {
      writeBytes(dir.file("f"), data);
      ASSERT_TRUE(source.openFile(dir.file("f").c_str()).ok());
    } else {
      ASSERT_EQ(mkfifo(dir.file("p").c_str(), 0644), 0);
      writer = std::thread([&] {
        int fd = open(dir.file("p").c_str(), O_WRONLY);
        for (size_t done = 0; done < data.size();) {
          // Small writes, so that reads come back short.
          ssize_t put = write(fd, data.data() + done, std::min<size_t>(5000, data.size() - done));
          if (put <= 0) break;
          done += static_cast<size_t>(put);
        }
        close(fd);
      });
      ASSERT_TRUE(source.openFile(dir.file("p").c_str()).ok());
      EXPECT_EQ(source.length(), UINT64_MAX) << "a pipe's length is unknown until it ends";
    }
    const int k = static_cast<int>(kind);
    uint8_t bytes[10];
    source.read(bytes, 10);
    EXPECT_TRUE(std::equal(bytes, bytes + 10, data.begin())) << k;
    // A look ahead, far past the buffer's first fill, moves nothing.
    uint8_t ahead[8];
    EXPECT_EQ(source.peek(150000, ahead, 8), 8u) << k;
    EXPECT_TRUE(std::equal(ahead, ahead + 8, data.begin() + 150010)) << k;
    EXPECT_EQ(source.position(), 10u) << k;
    source.skip(70000);  // across the buffer; the lseek path for a file
    source.read(bytes, 10);
    EXPECT_TRUE(std::equal(bytes, bytes + 10, data.begin() + 70010)) << k;
    EXPECT_EQ(source.readU16(), data[70020] | (data[70021] << 8)) << k;
    source.skip(129970);
    EXPECT_EQ(source.position(), 199992u) << k;
    EXPECT_FALSE(source.atEnd()) << k;
    EXPECT_EQ(source.peek(4, ahead, 8), 4u) << k;  // four real bytes, then zeros
    EXPECT_TRUE(std::equal(ahead, ahead + 4, data.begin() + 199996)) << k;
    EXPECT_TRUE(std::all_of(ahead + 4, ahead + 8, [](uint8_t b) { return b == 0; })) << k;
    uint8_t tail[16];
    source.read(tail, 16);  // eight real bytes, then zeros
    EXPECT_TRUE(std::equal(tail, tail + 8, data.begin() + 199992)) << k;
    EXPECT_TRUE(std::all_of(tail + 8, tail + 16, [](uint8_t b) { return b == 0; })) << k;
    EXPECT_TRUE(source.atEnd()) << k;
    EXPECT_EQ(source.length(), 200000u) << k;
    // Reads past the end, of nothing and of more, go on as zeros.
    source.read(tail, 0);
    source.read(tail, 1);
    EXPECT_EQ(tail[0], 0) << k;
    EXPECT_EQ(source.nextByte(), -1) << k;
    EXPECT_EQ(source.position(), 200010u) << k;
    EXPECT_FALSE(source.cancelled()) << k;
    if (writer.joinable()) writer.join();
  }
}

TEST(ByteSourceTest, NextByteTellsTheEnd) {
  const uint8_t bytes[] = {7, 0, 255};
  ByteSource source;
  source.openMemory(bytes, sizeof bytes);
  EXPECT_EQ(source.nextByte(), 7);
  EXPECT_EQ(source.nextByte(), 0);
  EXPECT_EQ(source.nextByte(), 255);
  EXPECT_EQ(source.nextByte(), -1);
  EXPECT_EQ(source.nextByte(), -1);
}

TEST(ByteSourceTest, WhatCannotBeOpenedSaysWhyAndReadsAsEmpty) {
  ScratchDir dir;
  ByteSource source;
  EXPECT_EQ(source.openFile(dir.file("absent").c_str()).words(), errorText(ENOENT));
  EXPECT_EQ(source.openFile(dir.path().c_str()).words(), errorText(EISDIR));
  EXPECT_EQ(source.length(), 0u);
  EXPECT_EQ(source.readU32(), 0u);
  EXPECT_TRUE(source.atEnd());
}

}  // namespace
