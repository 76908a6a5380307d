/* The public structs' layout, as released: every field's offset, and the size
 * of each struct that callers step through in arrays or find inside one. A
 * program built against an earlier header reads and writes these offsets, so
 * a field may only be added at the end of a struct that can grow (the views,
 * plv_options, plv_detail, plv_result), with a line here; a build where any
 * other field moved fails. The offsets are those of 64-bit Linux and Windows
 * alike (no field is a long). */
#include <stddef.h>
#include <stdint.h>

#include <plorvane/check.h>

/* Checked while compiling, so a moved field stops the build and nothing has to run. The #
   operators put the struct's and the field's names in the message. Only the place is compared: a
   change of type that leaves the offsets alone, int to unsigned for instance, passes here. */
#define FIELD_AT(type, field, offset)                                                              \
    _Static_assert(offsetof(type, field) == (offset), #type "." #field " moved")
/* The size is the step from one array element to the next, so it has to match between caller and
   library even where no offset moved. A new field that fits in the padding at a struct's end
   leaves the size as it was, and so needs a FIELD_AT line of its own. */
#define SIZE_IS(type, size) _Static_assert(sizeof(type) == (size), "the size of " #type " changed")

#if SIZE_MAX > 0xFFFFFFFFu
/* plv_cause */
FIELD_AT(plv_cause, kind, 0);
/* These checks are compiled only where size_t is wider than 32 bits. With 4-byte pointers the
   offsets after a pointer would be others, such as the views' stride, which follows pixels at 8
   here. */
FIELD_AT(plv_cause, by, 4);
FIELD_AT(plv_cause, pitch, 8);
FIELD_AT(plv_cause, columns, 12);
FIELD_AT(plv_cause, rows, 16);
FIELD_AT(plv_cause, moved, 20);
FIELD_AT(plv_cause, in_count, 24);
FIELD_AT(plv_cause, in_of, 28);
FIELD_AT(plv_cause, value, 32);
FIELD_AT(plv_cause, predicted, 36);
FIELD_AT(plv_cause, predicted_by, 40);
FIELD_AT(plv_cause, right_pitch, 44);
/* Twelve fields of 4 bytes, with no padding: 44 + 4 = 48. plv_record holds one of these in its
   middle, so this struct cannot grow, not even at its end. */
SIZE_IS(plv_cause, 48);
/* plv_detail */
FIELD_AT(plv_detail, rows_kind, 0);
FIELD_AT(plv_detail, rows_count, 4);
FIELD_AT(plv_detail, rows_of, 8);
FIELD_AT(plv_detail, first_row, 16);
FIELD_AT(plv_detail, last_row, 24);
FIELD_AT(plv_detail, modulus, 32);
FIELD_AT(plv_detail, remainder, 36);
FIELD_AT(plv_detail, list_count, 40);
/* The list lies inside the struct, in the 32 bytes from 48 to 80. Making it longer would move
   value and everything after it, so more entries would need a new field at the end. */
FIELD_AT(plv_detail, list, 48);
FIELD_AT(plv_detail, value, 80);
FIELD_AT(plv_detail, target_alignment, 88);
FIELD_AT(plv_detail, target_alignments, 92);
FIELD_AT(plv_detail, bit_offset, 96);
/* A version mark stands at the first field of its group. As fields are only appended, those below
   it are of that version or a later one, and a program built before it knows only the offsets
   above. */
FIELD_AT(plv_detail, convention, 100); /* 1.4 */
FIELD_AT(plv_detail, convention_entry, 104);
FIELD_AT(plv_detail, convention_return, 112);
FIELD_AT(plv_detail, access_width, 120);
FIELD_AT(plv_detail, touched_rows, 124);
FIELD_AT(plv_detail, touched_first_row, 128);
FIELD_AT(plv_detail, touched_last_row, 132);
FIELD_AT(plv_detail, other_touch, 136);
FIELD_AT(plv_detail, other_access, 140);
FIELD_AT(plv_detail, other_in_target, 144);
FIELD_AT(plv_detail, other_offset, 152);
FIELD_AT(plv_detail, other_row, 160);
FIELD_AT(plv_detail, other_row_offset, 168);
FIELD_AT(plv_detail, touched_rows_cut, 176);
FIELD_AT(plv_detail, header_bytes, 180);
FIELD_AT(plv_detail, header_first, 184);
FIELD_AT(plv_detail, header_expected, 188);
FIELD_AT(plv_detail, header_actual, 192);
FIELD_AT(plv_detail, top_index, 196); /* 1.5 */
FIELD_AT(plv_detail, bottom_index, 200);
FIELD_AT(plv_detail, fault_plane, 208); /* 1.6 */
FIELD_AT(plv_detail, other_plane, 216);
FIELD_AT(plv_detail, overrun_plane, 224);
FIELD_AT(plv_detail, changed_plane, 232);
FIELD_AT(plv_detail, differs_plane, 240);
/* Five planes stand above, at 208 to 240, but only four pairs of width and height follow:
   changed_plane has none. The pairs take 8 bytes each, 248 + 4 * 8 = 280, which is where
   planes_differ starts. */
FIELD_AT(plv_detail, fault_plane_width, 248);
FIELD_AT(plv_detail, fault_plane_height, 252);
FIELD_AT(plv_detail, other_plane_width, 256);
FIELD_AT(plv_detail, other_plane_height, 260);
FIELD_AT(plv_detail, overrun_plane_width, 264);
FIELD_AT(plv_detail, overrun_plane_height, 268);
FIELD_AT(plv_detail, differs_plane_width, 272);
FIELD_AT(plv_detail, differs_plane_height, 276);
FIELD_AT(plv_detail, planes_differ, 280);
FIELD_AT(plv_detail, differs_holds_kind, 284);
FIELD_AT(plv_detail, differs_plane_holds, 288);
FIELD_AT(plv_detail, chroma_rounding, 296);
/* The last field, and on purpose no SIZE_IS after it, since this struct may grow. The next field
   goes below this one, with its line here. */
FIELD_AT(plv_detail, rows_reversed, 300);
/* plv_area */
FIELD_AT(plv_area, x, 0);
FIELD_AT(plv_area, y, 8);
FIELD_AT(plv_area, width, 16);
FIELD_AT(plv_area, height, 20);
SIZE_IS(plv_area, 24);
/* plv_record */
FIELD_AT(plv_record, expected, 0);
FIELD_AT(plv_record, actual, 8);
FIELD_AT(plv_record, set, 16);
FIELD_AT(plv_record, m, 20);
FIELD_AT(plv_record, k, 24);
FIELD_AT(plv_record, result, 28);
FIELD_AT(plv_record, trouble_name, 32);
FIELD_AT(plv_record, reason, 40);
FIELD_AT(plv_record, what, 48);
FIELD_AT(plv_record, geometry, 56);
FIELD_AT(plv_record, expected_area, 64);
FIELD_AT(plv_record, actual_area, 88);
FIELD_AT(plv_record, compared, 112);
/* Three spans of 24 bytes, plv_area's size, come before this: 64 to 88, 88 to 112 and 112 to 136.
   A larger plv_area would push this field and all those after it along. */
FIELD_AT(plv_record, palette_entries, 136);
FIELD_AT(plv_record, first_entry, 140);
FIELD_AT(plv_record, expected_colour, 144);
/* The first colour takes three bytes, 144 to 146, so this one starts at an odd offset. Its own
   three end at 150, and two bytes of padding bring pixels to 152. */
FIELD_AT(plv_record, actual_colour, 147);
FIELD_AT(plv_record, pixels, 152);
FIELD_AT(plv_record, first_x, 160);
FIELD_AT(plv_record, first_y, 168);
FIELD_AT(plv_record, expected_value, 176);
FIELD_AT(plv_record, actual_value, 184);
FIELD_AT(plv_record, left, 192);
FIELD_AT(plv_record, right, 200);
FIELD_AT(plv_record, top, 208);
FIELD_AT(plv_record, bottom, 216);
FIELD_AT(plv_record, has_cause, 224);
/* 228 is a multiple of 4 but not of 8, which holds only while plv_cause has no 8-byte member: with
   one, the compiler would move it to 232. Its 48 bytes end at 276, where layout begins. */
FIELD_AT(plv_record, cause, 228);
FIELD_AT(plv_record, layout, 276);
FIELD_AT(plv_record, overrun_bytes, 280);
FIELD_AT(plv_record, overrun_first_row, 284);
FIELD_AT(plv_record, overrun_last_row, 288);
FIELD_AT(plv_record, fault_access, 292);
FIELD_AT(plv_record, fault_in_target, 296);
FIELD_AT(plv_record, fault_offset, 304);
FIELD_AT(plv_record, fault_kind, 312);
FIELD_AT(plv_record, fault_signal, 316);
FIELD_AT(plv_record, fault_address, 320);
FIELD_AT(plv_record, fault_row, 328);
FIELD_AT(plv_record, fault_row_offset, 336);
FIELD_AT(plv_record, source_modulo_16, 344);
FIELD_AT(plv_record, target_modulo_16, 348);
FIELD_AT(plv_record, findings, 352);
FIELD_AT(plv_record, fault_layout, 356);
FIELD_AT(plv_record, overrun_layout, 360);
FIELD_AT(plv_record, changed_layout, 364);
FIELD_AT(plv_record, differs_layout, 368);
FIELD_AT(plv_record, value_bits, 372);
FIELD_AT(plv_record, poison_pixels, 376);
/* Callers index the records as an array, so this size stays. What more is to be said of a record
   belongs in plv_detail, which can grow and is looked up by the record's index. */
SIZE_IS(plv_record, 384);
/* plv_counts */
FIELD_AT(plv_counts, expected, 0);
FIELD_AT(plv_counts, compared, 4);
FIELD_AT(plv_counts, same, 8);
FIELD_AT(plv_counts, differ, 12);
FIELD_AT(plv_counts, missing, 16);
FIELD_AT(plv_counts, unreadable, 20);
FIELD_AT(plv_counts, overrun, 24);
FIELD_AT(plv_counts, fault, 28);
FIELD_AT(plv_counts, source_changed, 32);
/* Nine fields of 4 bytes, 36 in all, and no need of 8-byte alignment. What follows it in a larger
   struct may therefore start at once or after padding: plv_result has its next field at 32 + 36 =
   68, plv_set at 56 rather than 16 + 36 = 52. */
SIZE_IS(plv_counts, 36);
/* plv_rule */
FIELD_AT(plv_rule, kind, 0);
FIELD_AT(plv_rule, field, 8);
FIELD_AT(plv_rule, modulus, 16);
FIELD_AT(plv_rule, equal, 20);
FIELD_AT(plv_rule, value, 24);
FIELD_AT(plv_rule, differ, 28);
SIZE_IS(plv_rule, 32);
/* plv_set */
FIELD_AT(plv_set, prefix, 0);
FIELD_AT(plv_set, extension, 8);
FIELD_AT(plv_set, counts, 16);
FIELD_AT(plv_set, rule, 56);
/* The rule's 32 bytes end here, 56 + 32 = 88. The causes have the 40 bytes up to records at 128,
   so there is no room for more of them without moving records. */
FIELD_AT(plv_set, causes, 88);
FIELD_AT(plv_set, records, 128);
FIELD_AT(plv_set, record_count, 136);
SIZE_IS(plv_set, 144);
/* plv_note */
FIELD_AT(plv_note, name, 0);
FIELD_AT(plv_note, text, 8);
FIELD_AT(plv_note, files, 16);
SIZE_IS(plv_note, 24);
/* plv_result */
FIELD_AT(plv_result, records, 0);
FIELD_AT(plv_result, record_count, 8);
FIELD_AT(plv_result, sets, 16);
FIELD_AT(plv_result, set_count, 24);
FIELD_AT(plv_result, totals, 32);
FIELD_AT(plv_result, left_out, 68);
FIELD_AT(plv_result, left_out_example, 72);
FIELD_AT(plv_result, notes, 80);
FIELD_AT(plv_result, note_count, 88);
FIELD_AT(plv_result, with_sets, 96);
FIELD_AT(plv_result, storage, 104);
FIELD_AT(plv_result, details, 112);
/* plv_detail has no fixed size, so a caller's own sizeof may be smaller than the step between the
   library's entries. Details are to be reached through PLV_DETAIL, not by plain indexing. */
FIELD_AT(plv_result, detail_size, 120);
FIELD_AT(plv_result, checked, 128); /* 1.4 */
/* plv_source_plane, plv_plane (1.6): in the views' arrays, of a fixed size */
FIELD_AT(plv_source_plane, pixels, 0);
FIELD_AT(plv_source_plane, stride, 8);
FIELD_AT(plv_source_plane, width, 16);
FIELD_AT(plv_source_plane, height, 20);
FIELD_AT(plv_source_plane, x, 24);
FIELD_AT(plv_source_plane, y, 28);
FIELD_AT(plv_source_plane, bits_per_unit, 32);
FIELD_AT(plv_source_plane, bits_per_sample, 36);
FIELD_AT(plv_source_plane, name, 40);
/* The same nine offsets as plv_source_plane, checked apart because the types are separate: a
   routine reads through the one's pixels and writes through the other's. A change to either has to
   be weighed for both. */
FIELD_AT(plv_plane, pixels, 0);
FIELD_AT(plv_plane, stride, 8);
FIELD_AT(plv_plane, width, 16);
FIELD_AT(plv_plane, height, 20);
FIELD_AT(plv_plane, x, 24);
FIELD_AT(plv_plane, y, 28);
FIELD_AT(plv_plane, bits_per_unit, 32);
FIELD_AT(plv_plane, bits_per_sample, 36);
FIELD_AT(plv_plane, name, 40);
SIZE_IS(plv_source_plane, 48);
SIZE_IS(plv_plane, 48);
/* plv_variant (1.6): in the caller's arrays, of a fixed size */
FIELD_AT(plv_variant, name, 0);
FIELD_AT(plv_variant, routine, 8);
FIELD_AT(plv_variant, features, 16);
/* The caller's compiler lays these arrays out and the library steps through them: the third
   element has to be at 2 * 24 = 48 for both. */
SIZE_IS(plv_variant, 24);
/* plv_source_view */
FIELD_AT(plv_source_view, pixels, 0);
FIELD_AT(plv_source_view, stride, 8);
FIELD_AT(plv_source_view, width, 16);
FIELD_AT(plv_source_view, height, 20);
FIELD_AT(plv_source_view, x, 24);
FIELD_AT(plv_source_view, y, 28);
FIELD_AT(plv_source_view, bits_per_pixel, 32);
FIELD_AT(plv_source_view, palette, 40);
FIELD_AT(plv_source_view, bit_offset, 48);
FIELD_AT(plv_source_view, format, 52); /* 1.6 */
FIELD_AT(plv_source_view, plane_count, 56);
FIELD_AT(plv_source_view, planes, 64);
/* plv_view */
FIELD_AT(plv_view, pixels, 0);
FIELD_AT(plv_view, stride, 8);
FIELD_AT(plv_view, width, 16);
FIELD_AT(plv_view, height, 20);
FIELD_AT(plv_view, x, 24);
FIELD_AT(plv_view, y, 28);
FIELD_AT(plv_view, bits_per_pixel, 32);
/* The two views agree up to bits_per_pixel at 32 and part here: a source view has its palette next
   and bit_offset only at 48. Code for one cannot read the other through a cast. */
FIELD_AT(plv_view, bit_offset, 36);
FIELD_AT(plv_view, format, 40); /* 1.6 */
FIELD_AT(plv_view, plane_count, 44);
FIELD_AT(plv_view, planes, 48);
/* The planes are held in the view itself: (240 - 48) / 48 = 4 of them. Neither their number nor
   plv_plane's size can change without moving this field. */
FIELD_AT(plv_view, palette, 240);
/* plv_options */
FIELD_AT(plv_options, size, 0);
FIELD_AT(plv_options, left_low, 8);
FIELD_AT(plv_options, left_high, 12);
FIELD_AT(plv_options, right_low, 16);
FIELD_AT(plv_options, right_high, 20);
FIELD_AT(plv_options, top, 24);
FIELD_AT(plv_options, bottom, 28);
FIELD_AT(plv_options, target_bits_per_pixel, 32);
FIELD_AT(plv_options, padding, 36);
FIELD_AT(plv_options, guard_pages, 40);
FIELD_AT(plv_options, layouts, 44);
FIELD_AT(plv_options, name, 48);
FIELD_AT(plv_options, target_alignments, 56);
FIELD_AT(plv_options, source_bits_per_pixel, 60);
/* Options cut off before this field have the size 64, which is what check_bits_test.cpp sets with
   offsetof to stand for an older caller. Every crop then starts at bit 0, so the offset is part of
   what such callers rely on. */
FIELD_AT(plv_options, lsb_first, 64);
FIELD_AT(plv_options, bit_offsets, 68);
FIELD_AT(plv_options, convention, 72); /* 1.4 */
FIELD_AT(plv_options, time_limit, 76);
FIELD_AT(plv_options, top_high, 80); /* 1.5 */
FIELD_AT(plv_options, bottom_high, 84);
FIELD_AT(plv_options, source_format, 88); /* 1.6 */
FIELD_AT(plv_options, target_format, 92);
FIELD_AT(plv_options, scale_x_num, 96);
FIELD_AT(plv_options, scale_x_den, 100);
FIELD_AT(plv_options, scale_y_num, 104);
FIELD_AT(plv_options, scale_y_den, 108);
FIELD_AT(plv_options, scale_round_up, 112);
FIELD_AT(plv_options, swap_axes, 116);
FIELD_AT(plv_options, target_palette, 120);
FIELD_AT(plv_options, features_left_out, 128);
FIELD_AT(plv_options, stride_multiple, 132);
FIELD_AT(plv_options, row_alignment, 136);
FIELD_AT(plv_options, positive_stride, 140);
FIELD_AT(plv_options, wide_strides, 144);
FIELD_AT(plv_options, overwrite_bytes, 148); /* 1.7 */
FIELD_AT(plv_options, overwrite_multiple, 152);
FIELD_AT(plv_options, overread_bytes, 156);
/* A new option goes after this one. Put anywhere above, it would shift fields that older callers
   have already filled in, and the size they pass would no longer end where their last field does. */
FIELD_AT(plv_options, overread_multiple, 160);
/* 1.7: the timing's options and its results (plv_timing and
 * plv_speed_variant in arrays: their sizes fixed) */
FIELD_AT(plv_time_options, size, 0);
FIELD_AT(plv_time_options, samples, 8);
FIELD_AT(plv_time_options, sample_us, 12);
FIELD_AT(plv_time_options, budget, 16);
/* 112 + 8 = 120. The offsets go up by 4 from 16 to 56 and by 8 from 64 on. */
SIZE_IS(plv_timing, 120);
FIELD_AT(plv_timing, variant, 0);
FIELD_AT(plv_timing, crop, 8);
FIELD_AT(plv_timing, m, 16);
FIELD_AT(plv_timing, k, 20);
FIELD_AT(plv_timing, t, 24);
FIELD_AT(plv_timing, b, 28);
FIELD_AT(plv_timing, layout, 32);
FIELD_AT(plv_timing, width, 36);
FIELD_AT(plv_timing, height, 40);
FIELD_AT(plv_timing, source_first, 44);
FIELD_AT(plv_timing, target_first, 48);
FIELD_AT(plv_timing, routine_calls, 52);
FIELD_AT(plv_timing, reference_calls, 56);
FIELD_AT(plv_timing, routine_ns, 64);
FIELD_AT(plv_timing, reference_ns, 72);
FIELD_AT(plv_timing, routine_spread, 80);
FIELD_AT(plv_timing, reference_spread, 88);
FIELD_AT(plv_timing, routine_ticks, 96);
FIELD_AT(plv_timing, reference_ticks, 104);
FIELD_AT(plv_timing, speedup, 112);
SIZE_IS(plv_speed_variant, 64);
FIELD_AT(plv_speed_variant, name, 0);
FIELD_AT(plv_speed_variant, routine_ns, 8);
FIELD_AT(plv_speed_variant, reference_ns, 16);
FIELD_AT(plv_speed_variant, speedup, 24);
FIELD_AT(plv_speed_variant, slowest, 32);
FIELD_AT(plv_speed_variant, fastest, 40);
FIELD_AT(plv_speed_variant, slowest_words, 48);
FIELD_AT(plv_speed_variant, over_budget, 56);
/* No SIZE_IS for this struct, unlike the two whose arrays it leads to. */
FIELD_AT(plv_speed, timing_count, 0);
FIELD_AT(plv_speed, timings, 8);
FIELD_AT(plv_speed, variant_count, 16);
FIELD_AT(plv_speed, variants, 24);
FIELD_AT(plv_speed, clock, 32);
FIELD_AT(plv_speed, samples, 40);
FIELD_AT(plv_speed, sample_us, 44);
FIELD_AT(plv_speed, budget, 48);
FIELD_AT(plv_speed, left_out, 56);
#endif
