/* The peer of `sstool cells bench`: writes the same benchmark rows (see tools/common/BenchRows.h)
 * with libxlsxwriter, numbers with worksheet_write_number and texts with
 * worksheet_write_string, no formats.
 *   cells_peer OUT.xlsx ROWS constant|default */
#include <nettle/md5.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: cells_peer OUT.xlsx ROWS constant|default\n");
    return 1;
  }
  const long rows = atol(argv[2]);
  lxw_workbook_options options = {.constant_memory = strcmp(argv[3], "constant") == 0,
                                  .tmpdir = NULL, .use_zip64 = LXW_TRUE};
  lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, NULL);
  static const char* header[] = {"id",  "amount", "category", "name", "date",
                                 "qty", "ratio",  "group",    "hash", "flag"};
  for (int col = 0; col < 10; ++col) worksheet_write_string(sheet, 0, col, header[col], NULL);
  char text[64], digits[24], hash[33];
  for (long i = 1; i <= rows; ++i) {
    const int length = snprintf(digits, sizeof digits, "%ld", i);
    uint8_t digest[MD5_DIGEST_SIZE];
    struct md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, (size_t)length, (const uint8_t*)digits);
    md5_digest(&md5, MD5_DIGEST_SIZE, digest);
    for (int at = 0; at < MD5_DIGEST_SIZE; ++at) snprintf(hash + 2 * at, 3, "%02x", digest[at]);

    worksheet_write_number(sheet, i, 0, (double)i, NULL);
    worksheet_write_number(sheet, i, 1, (double)((i * 7919) % 100000) / 100, NULL);
    snprintf(text, sizeof text, "item-%03d", (int)((i * 37) % 1000));
    worksheet_write_string(sheet, i, 2, text, NULL);
    snprintf(text, sizeof text, "name-%s", digits);
    worksheet_write_string(sheet, i, 3, text, NULL);
    worksheet_write_number(sheet, i, 4, (double)(36526 + i % 9000), NULL);
    worksheet_write_number(sheet, i, 5, (double)((i * 13) % 1000), NULL);
    worksheet_write_number(sheet, i, 6, (double)i / 7.0, NULL);
    snprintf(text, sizeof text, "grp-%02d", (int)((i * 7) % 100));
    worksheet_write_string(sheet, i, 7, text, NULL);
    worksheet_write_string(sheet, i, 8, hash, NULL);
    worksheet_write_number(sheet, i, 9, (double)(i % 10), NULL);
  }
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) {
    fprintf(stderr, "cells_peer: %s\n", lxw_strerror(error));
    return 2;
  }
  return 0;
}
