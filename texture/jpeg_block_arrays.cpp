#include "texture/jpeg_block_arrays.h"

#include <algorithm>
#include <new>

// After jpeglib.h: the message codes.
#include <jerror.h>

struct JpegBlockArray {
    JDIMENSION rows = 0; // block rows of the whole array
    JDIMENSION blocksPerRow = 0;
    JDIMENSION maxAccess = 0; // rows asked for at once, at most
    bool preZero = false;
    JDIMENSION rowsInMemory = 0;
    JDIMENSION firstRow = 0;       // the window's first row
    JDIMENSION firstUndefined = 0; // rows from here on were never written
    bool dirty = false;            // the window holds rows not yet in the file
    bool inFile = false;           // the array does not fit in memory
    int64_t offset = 0;            // of row 0 in the spool
    std::unique_ptr<JBLOCK[]> blocks;
    std::unique_ptr<JBLOCKROW[]> rowPointers;
};

namespace {

JpegBlockArrays& ArraysOf(j_common_ptr info) {
    return *static_cast<JpegBlockArrays*>(info->client_data);
}

int64_t RowBytes(const JpegBlockArray& array) {
    return int64_t{array.blocksPerRow} * static_cast<int64_t>(sizeof(JBLOCK));
}

jvirt_barray_ptr RequestArray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                              JDIMENSION rows, JDIMENSION maxAccess) {
    if (pool != JPOOL_IMAGE) {
        ERREXIT1(info, JERR_BAD_POOL_ID, pool);
    }
    auto* array = new (std::nothrow) JpegBlockArray;
    if (array == nullptr) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 10);
    }
    array->rows = rows;
    array->blocksPerRow = blocksPerRow;
    array->maxAccess = maxAccess;
    array->preZero = preZero != FALSE;
    ArraysOf(info).arrays.emplace_back(array);
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// Gives each array its window: all of it when every array fits in the memory
// budget, else as many multiples of its widest access as the budget allows,
// with the whole array reserved in the temporary file.
void RealizeArrays(j_common_ptr info) {
    JpegBlockArrays& all = ArraysOf(info);
    int64_t whole = 0;
    int64_t narrowest = 0;
    for (const auto& array : all.arrays) {
        whole += RowBytes(*array) * array->rows;
        narrowest += RowBytes(*array) * array->maxAccess;
    }
    const int64_t multiple =
        std::max<int64_t>(1, all.memoryBytes / std::max<int64_t>(narrowest, 1));
    for (const auto& array : all.arrays) {
        JpegBlockArray& a = *array;
        a.rowsInMemory = a.rows;
        if (whole > all.memoryBytes && int64_t{a.maxAccess} * multiple < a.rows) {
            a.rowsInMemory = static_cast<JDIMENSION>(a.maxAccess * multiple);
            a.inFile = true;
            if (!ReserveSpool(*all.spool, RowBytes(a) * a.rows, a.offset, all.failure)) {
                ERREXIT(info, JERR_TFILE_CREATE);
            }
        }
        const size_t blocks = size_t{a.rowsInMemory} * a.blocksPerRow;
        a.blocks.reset(new (std::nothrow) JBLOCK[blocks]);
        a.rowPointers.reset(new (std::nothrow) JBLOCKROW[a.rowsInMemory]);
        if (!a.blocks || !a.rowPointers) {
            ERREXIT1(info, JERR_OUT_OF_MEMORY, 11);
        }
        for (JDIMENSION r = 0; r < a.rowsInMemory; ++r) {
            a.rowPointers[r] = a.blocks.get() + size_t{r} * a.blocksPerRow;
        }
    }
    all.realizeSamples(info);
}

// Writes the window's defined rows to the file, or reads them from it. (No
// object with a destructor lives here: the error exit jumps over it.)
void MoveWindow(j_common_ptr info, JpegBlockArray& array, bool write) {
    const int64_t rows = std::min<int64_t>({int64_t{array.rowsInMemory},
                                            int64_t{array.firstUndefined} - array.firstRow,
                                            int64_t{array.rows} - array.firstRow});
    if (rows <= 0) {
        return;
    }
    JpegBlockArrays& all = ArraysOf(info);
    const int64_t at = array.offset + int64_t{array.firstRow} * RowBytes(array);
    const size_t bytes = static_cast<size_t>(rows * RowBytes(array));
    if (write ? !WriteSpool(*all.spool, at, array.blocks.get(), bytes, all.failure)
              : !ReadSpool(*all.spool, at, array.blocks.get(), bytes, all.failure)) {
        ERREXIT(info, write ? JERR_TFILE_WRITE : JERR_TFILE_READ);
    }
}

// Rows first .. first + count - 1 in memory, as libjpeg's own manager gives
// them: moving forward the window starts at first, moving back it ends at
// the last row asked for; rows never written read as zeros.
JBLOCKARRAY AccessArray(j_common_ptr info, jvirt_barray_ptr pointer, JDIMENSION first,
                        JDIMENSION count, boolean writable) {
    JpegBlockArray& array = *reinterpret_cast<JpegBlockArray*>(pointer);
    const JDIMENSION end = first + count;
    if (end > array.rows || count > array.maxAccess || !array.blocks) {
        ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
    }
    if (first < array.firstRow || end > array.firstRow + array.rowsInMemory) {
        if (!array.inFile) {
            ERREXIT(info, JERR_VIRTUAL_BUG);
        }
        if (array.dirty) {
            MoveWindow(info, array, true);
            array.dirty = false;
        }
        array.firstRow =
            first > array.firstRow
                ? first
                : static_cast<JDIMENSION>(std::max<int64_t>(0, int64_t{end} - array.rowsInMemory));
        MoveWindow(info, array, false);
    }
    if (array.firstUndefined < end) {
        JDIMENSION undefined = array.firstUndefined;
        if (undefined < first) {
            if (writable) {
                ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
            }
            undefined = first;
        }
        if (writable) {
            array.firstUndefined = end;
        }
        if (!array.preZero && !writable) {
            ERREXIT(info, JERR_BAD_VIRTUAL_ACCESS);
        }
        if (array.preZero) {
            JCOEF* const coefficients = array.blocks[0];
            const size_t from = size_t{undefined - array.firstRow} * array.blocksPerRow;
            const size_t to = size_t{end - array.firstRow} * array.blocksPerRow;
            std::fill(coefficients + from * DCTSIZE2, coefficients + to * DCTSIZE2, JCOEF{0});
        }
    }
    if (writable) {
        array.dirty = true;
    }
    return array.rowPointers.get() + (first - array.firstRow);
}

} // namespace

JpegBlockArrays::JpegBlockArrays() = default;
JpegBlockArrays::~JpegBlockArrays() = default;

void InstallJpegBlockArrays(jpeg_decompress_struct& info, JpegBlockArrays& arrays) {
    info.client_data = &arrays;
    arrays.arrays.reserve(MAX_COMPONENTS); // one a component: no allocation while requested
    arrays.realizeSamples = info.mem->realize_virt_arrays;
    info.mem->request_virt_barray = RequestArray;
    info.mem->realize_virt_arrays = RealizeArrays;
    info.mem->access_virt_barray = AccessArray;
}
