// gzip and gunzip against the gzip program and python3, with the texts of
// every malformed form; zip and unzip against Info-ZIP and python3, entry
// names in the OEM code page, passwords, and the limits on what inflates.
#include <string>

#include "engine/funcs/compression/zip_kit.h"
#include "tests/engine/funcs/files/file_stage.h"

namespace {

// Runs the archive functions as script expressions and judges them by expected rows, by raw bytes
// or by the exit status of outside programs. Input bytes go in as variables through SetBinary, and
// files pass between the script and the shell by way of root_. Broken gzip values are made by
// cutting and patching a good one, so that a row has one thing wrong. The inflating limits live
// outside the fixture and are put back by its destructor, which keeps a lowered limit from
// reaching the next test.
class CompressionFunctions : public FileStage {
 protected:
  // Runs even if a fatal assertion ended the test early, so a test that lowers a limit need not
  // restore it.
  ~CompressionFunctions() override { archive::Limits() = archive::ArchiveLimits(); }

  // The bytes of a binary result.
  std::string BytesOf(const std::string& expression) {
    // The length is passed along because compressed data contains zero bytes. An error gives an
    // empty string and no failure of its own; it shows in the caller's comparison.
    const stage::Outcome outcome = Eval(expression);
    if (outcome.error) return "";
    return std::string(reinterpret_cast<const char*>(outcome.result->GetBinaryData()),
                       static_cast<size_t>(outcome.result->GetBinaryLength()));
  }
  // The debug text of the error an expression raises.
  std::string DebugOf(const std::string& expression) {
    const stage::Outcome outcome = Eval(expression);
    return outcome.error ? outcome.error->GetDebugInfo().str() : "(no error)";
  }
};

// Shared by the inputs that fail before any inflating. They look alike to the page and differ in
// the debug text.
const char kNotGzip[] = "!W022 zlibfunc=gunzip; error=Data is not in valid gzip format!; errcode=(none)";

// Lowest byte first, as the CRC and the length stand in a gzip trailer: 4 becomes 04 00 00 00.
std::string Little32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST_F(CompressionFunctions, GzipRoundTripsAtEveryLevel) {
  // Levels are clamped to 0..9, so 20 works like 9 and -3 like 0. The sizes follow from the
  // format: a 10-byte header and an 8-byte trailer, with 5 + 3 bytes of stored block for "abc" at
  // level 0 (26) or 2 bytes for an empty stream (20). Comparing from offset 10 leaves out the
  // header, which has a time field.
  const FunctionCase rows[] = {
      {"", "gunzip(gzip((binary)\"abc\"))", "binary abc"},
      {"", "gunzip(gzip((binary)\"abc\", 20)) == gunzip(gzip((binary)\"abc\", 9))", "bool true"},
      {"", "substr(gzip((binary)\"abc\", 20), 10) == substr(gzip((binary)\"abc\", 9), 10)", "bool true"},
      {"", "length(gzip((binary)\"abc\", -3))", "number/0 26"},
      {"", "gunzip(gzip((binary)\"\"))", "binary "},
      {"", "length(gzip((binary)\"\"))", "number/0 20"},
  };
  RunRows(rows);
  // Level 0: a stored block, its first byte 1 (final, stored).
  EXPECT_EQ(BytesOf("gzip((binary)\"abc\", -3)").substr(10, 4), std::string("\x01\x03\x00\xFC", 4));
  // Without a level the data is really compressed, so its first byte is not that of a stored
  // block.
  EXPECT_NE(BytesOf("gzip((binary)\"abc\")")[10], '\x01');
}

// The gzip program reads ours; ours reads its (a name, flag 8) and python's
// with an extra field (flag 4).
TEST_F(CompressionFunctions, GzipFormsOfOtherTools) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  WriteFile(root_ + "/plain.txt", text);
  ASSERT_EQ(Run("rfs_write(\"ours.gz\", gzip(rfs_read(\"plain.txt\")))"), "bool true");
  // The pipeline's status is that of cmp, which is 0 when both inputs are identical.
  EXPECT_EQ(Shell("gzip -dc " + root_ + "/ours.gz | cmp -s - " + root_ + "/plain.txt"), 0);
  // Here -N stores the file name in the header, and -k keeps plain.txt for the comparison below.
  ASSERT_EQ(Shell("cd " + root_ + " && gzip -kN plain.txt && mv plain.txt.gz named.gz"), 0);
  EXPECT_EQ(Run("gunzip(rfs_read(\"named.gz\")) == rfs_read(\"plain.txt\")"), "bool true");
  // The window size -15 makes zlib write bare deflate data, so the script adds header and trailer
  // itself. The extra field is 6 bytes: "AB", a length of 2 and "xy".
  ASSERT_EQ(Shell("cd " + root_ + " && python3 -c \"import zlib,struct\n"
                  "d=open('plain.txt','rb').read(); c=zlib.compressobj(9,zlib.DEFLATED,-15); z=c.compress(d)+c.flush()\n"
                  "h=bytes([0x1f,0x8b,8,4,0,0,0,0,0,255])+struct.pack('<H',6)+b'AB\\x02\\x00xy'\n"
                  "open('extra.gz','wb').write(h+z+struct.pack('<II',zlib.crc32(d),len(d)))\""),
            0);
  EXPECT_EQ(Run("gunzip(rfs_read(\"extra.gz\")) == rfs_read(\"plain.txt\")"), "bool true");
}

TEST_F(CompressionFunctions, MalformedGzipFormsGiveTheirTexts) {
  const std::string good = BytesOf("gzip((binary)\"abc\")");
  // Everything but the 4 length bytes at the end, so that the CRC stays right while the stated
  // length varies.
  const std::string body = good.substr(0, good.size() - 4);
  // One byte less than the fixed header.
  SetBinary("nine", good.substr(0, 9));
  SetBinary("bad_method", "\x1F\x8B\x09" + good.substr(3));
  SetBinary("reserved_flag", "\x1F\x8B\x08\x20" + good.substr(4));
  // A whole header, but 5 bytes cannot hold the 8-byte trailer.
  SetBinary("short", good.substr(0, 10) + "12345");
  // The data inflates to 3 bytes. A stated 4 ends in the length check after inflating, whereas the
  // 2 below leaves too little room and fails inside inflate with -5, zlib's buffer error.
  SetBinary("longer", body + Little32(4));
  SetBinary("shorter", body + Little32(2));
  SetBinary("huge", body + Little32(0xFFFFFFFF));
  // The length is right here, so the CRC is what decides.
  SetBinary("crc", good.substr(0, good.size() - 8) + Little32(0x12345678) + Little32(3));
  // Two bytes of the deflate data, then the original trailer: the stream breaks off before its
  // end.
  SetBinary("truncated", good.substr(0, 12) + good.substr(good.size() - 8));
  const FunctionCase rows[] = {
      {"", "gunzip(nine)", kNotGzip},
      {"", "gunzip(bad_method)", kNotGzip},
      {"", "gunzip(reserved_flag)", kNotGzip},
      {"", "gunzip(short)", kNotGzip},
      {"", "gunzip(longer)", "!W022 zlibfunc=gunzip; error=Data length mismatch: expected 4 bytes, got 3 bytes"},
      {"", "gunzip(shorter)", "!W022 zlibfunc=inflate; errcode=-5; error=(no message available)"},
      {"", "gunzip(huge)", "!W022 zlibfunc=gunzip; error=Data length mismatch: expected 4294967295 bytes, got 3 bytes"},
      {"", "gunzip(crc)", "!W022 zlibfunc=gunzip; error=CRC error in data!"},
      {"", "gunzip(truncated)", "!W022 zlibfunc=inflate"},
  };
  RunRows(rows);
  // The debug text tells apart what the page sees as one message.
  EXPECT_EQ(DebugOf("gunzip(nine)").find("gzip header"), std::string::npos);
  EXPECT_NE(DebugOf("gunzip(bad_method)").find("Missing or invalid gzip header!"), std::string::npos);
  EXPECT_NE(DebugOf("gunzip(short)").find("Short gzip header!"), std::string::npos);
}

TEST_F(CompressionFunctions, InflatingStopsAtTheLimit) {
  // Counts the bytes that come out, not those that go in: 5000 zeros deflate to far less than 1000
  // bytes. Exactly 1000 still pass, as the last row shows.
  archive::Limits().per_value = 1000;
  SetBinary("zeros", std::string(5000, '\0'));
  const FunctionCase rows[] = {
      {"", "gunzip(gzip(zeros))", "!W022 zlibfunc=inflate; error=Uncompressed data above the limit of 1000 bytes"},
      {"", "unzip(zip([[filename => \"z\", data => zeros]]))",
       "!W022 zlibfunc=UnzipItem; error=Uncompressed data above the limit of 1000 bytes"},
      {"", "length(gunzip(gzip(substr(zeros, 0, 1000))))", "number/0 1000"},
  };
  RunRows(rows);
}

TEST_F(CompressionFunctions, ZipRoundTripsWithPasswordsAndOemNames) {
  // Later rows use a and s from the setup of earlier ones, so the order matters. The time has an
  // even second because ZIP stores times in steps of two. Data that went in as a string comes back
  // binary, and a missing password fails like a wrong one.
  const FunctionCase rows[] = {
      {"a = zip([[filename => \"a.txt\", data => \"alpha\"], [filename => \"d/b.bin\", data => (binary)\"beta\", "
       "tstamp => datetime_from_parts(2021, 3, 4, 5, 6, 8)]]);",
       "join(unzip(a)[1], \"|\")", "string d/b.bin|beta|2021-03-04 05:06:08"},
      {"", "unzip(a)[0][\"data\"]", "binary alpha @#0.data"},
      {"s = zip([[filename => \"Gr\xFC\xDF" "e.txt\", data => \"x\"]], \"pw\");", "unzip(s, \"pw\")[0][\"filename\"]",
       "string Gr\xFC\xDF" "e.txt @#0.filename"},
      {"", "unzip(s, \"wrong\")", "!W022 zlibfunc=UnzipItem"},
      {"", "unzip(s)", "!W022 zlibfunc=UnzipItem"},
      {"", "unzip((binary)\"not an archive\")", "!W022 zlibfunc=OpenZip; errcode=1"},
      {"", "length(unzip(zip([])))", "number/0 0"},
  };
  RunRows(rows);
}

// Info-ZIP reads our archives (the password too, the name in CP850); ours
// read Info-ZIP's encrypted ones and python's UTF-8 names.
TEST_F(CompressionFunctions, ZipArchivesOfOtherTools) {
  ASSERT_EQ(Run("rfs_write(\"ours.zip\", zip([[filename => \"Gr\xFC\xDF" "e.txt\", data => \"gruss\"]], \"pw\"))"),
            "bool true");
  EXPECT_EQ(Shell("unzip -P pw -tq " + root_ + "/ours.zip >/dev/null"), 0);
  // The name's bytes in CP850 and no UTF-8 flag (Debian's unzip has no -O
  // to list them so).
  EXPECT_EQ(Shell("python3 -c \"import zipfile,sys; i=zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                  "sys.exit(not (i.flag_bits & 0x800 == 0 and i.filename.encode('cp437').decode('cp850') == "
                  "'Gr\\u00fc\\u00dfe.txt'))\" " + root_ + "/ours.zip"),
            0);
  ASSERT_EQ(Run("rfs_write(\"plain.zip\", zip([[filename => \"p.txt\", data => \"p\"]]))"), "bool true");
  EXPECT_EQ(Shell("unzip -tq " + root_ + "/plain.zip >/dev/null"), 0);
  // Made in outside_, so that s.txt itself does not land in root_.
  ASSERT_EQ(Shell("cd " + outside_ + " && printf 'secret data' > s.txt && zip -q -P pw " + root_ + "/theirs.zip s.txt"), 0);
  EXPECT_EQ(Run("unzip(rfs_read(\"theirs.zip\"), \"pw\")[0][\"data\"]"), "binary secret data @#0.data");
  // Python marks a name that is not ASCII as UTF-8 in the entry's flags; it must come back in the
  // engine's single-byte form.
  ASSERT_EQ(Shell("cd " + root_ + " && python3 -c \"import zipfile\n"
                  "z=zipfile.ZipFile('utf8.zip','w'); z.writestr('Gr\\u00fc\\u00dfe.txt','u'); z.close()\""),
            0);
  EXPECT_EQ(Run("unzip(rfs_read(\"utf8.zip\"))[0][\"filename\"]"), "string Gr\xFC\xDF" "e.txt @#0.filename");
}

// A wrong entry is S044 naming it; the temporary file never stays.
TEST_F(CompressionFunctions, WrongEntriesLeaveNoTemporaryFile) {
  // Entries count from 1, and a flaw in the second is reported with its own number although the
  // first is good. The last row succeeds, so the listing below covers both outcomes.
  const FunctionCase rows[] = {
      {"", "zip([\"text\"])", "!S044 number=1; name=[sublist]"},
      {"", "zip([[data => \"d\"]])", "!S044 number=1; name=filename"},
      {"", "zip([[filename => \"a\", data => \"d\"], [filename => \"b\"]])", "!S044 number=2; name=data"},
      {"", "zip([[filename => \"a\", data => 5]])", "!S044 number=1; name=data"},
      {"", "zip([[filename => 5, data => \"d\"]])", "!S044 number=1; name=filename"},
      {"", "zip([[filename => \"a\", data => \"d\", tstamp => \"today\"]])", "!S044 number=1; name=tstamp"},
      {"", "length(zip([[filename => \"a\", data => \"d\"]])) > 0", "bool true"},
  };
  RunRows(rows);
  EXPECT_EQ(Listing(tmp_), "");
}

}  // namespace
