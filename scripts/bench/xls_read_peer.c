/* Reads every cell of every sheet of an .xls file with FreeXL, as the peer of the xls read
   benchmark (scripts/bench-xls-read.sh); prints the number of cells that hold a value. */
#include <freexl.h>
#include <stdio.h>

int main(int argc, char** argv) {
  const void* handle = NULL;
  unsigned int sheets = 0, sheet, rows, row;
  unsigned short cols, col;
  long long values = 0;
  if (argc != 2 || freexl_open(argv[1], &handle) != FREEXL_OK) return 2;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) return 2;
  for (sheet = 0; sheet < sheets; ++sheet) {
    if (freexl_select_active_worksheet(handle, (unsigned short)sheet) != FREEXL_OK) return 2;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) return 2;
    for (row = 0; row < rows; ++row) {
      for (col = 0; col < cols; ++col) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(handle, row, col, &cell) != FREEXL_OK) return 2;
        if (cell.type != FREEXL_CELL_NULL) ++values;
      }
    }
  }
  freexl_close(handle);
  printf("%lld\n", values);
  return 0;
}
