/*
 * Encodes an image as a JPEG in memory by handing libjpeg one RGB row at a time. A fatal libjpeg
 * error reaches onError, which stores the message and jumps back into encodeJpeg. Failures
 * therefore share one cleanup branch that returns false and leaves out untouched.
 */
#include "charts/ui/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace tessarin {

namespace {

// base has to stay the first member: libjpeg only knows the jpeg_error_mgr, and onError casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The message is formatted before the jump because the
// branch it lands in destroys info.
void onError(j_common_ptr info) {
    auto* mgr = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, mgr->message);
    std::longjmp(mgr->jump, 1);
}

}  // namespace

bool encodeJpeg(const QImage& image, int quality, QByteArray& out, QString& error) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    ErrorManager mgr{};
    info.err = jpeg_std_error(&mgr.base);
    mgr.base.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between setjmp and the calls that may jump.
    if (setjmp(mgr.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        error = QString::fromLatin1(mgr.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_finish_compress sets the final buffer and size. QByteArray copies the bytes, so the
    // buffer libjpeg allocated is freed here.
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}

}  // namespace tessarin
