/* The registers applications name, as register descriptors: installed with the public headers
 * (libqor.h includes it) and shared by the library and whatever stands in the driver's place.
 *
 * A register descriptor names a register: byte offset in bits 0-15, space in bits 16-23
 * (0 bus interface, 1 interface FPGA, 3 DMA engine), width in bytes in bits 24-27, class in
 * bits 28-31 (0 ordinary; 3 the second memory region, whose offset is bits 0-27; 1 indirect). */
#ifndef QOR_REGISTERS_H
#define QOR_REGISTERS_H

#define WRITECMD 0x01000000u       /* base command byte */
#define PCI_RELOAD_REG 0x01000085u /* writing 0x40 reloads the PCI-side configuration */
#define FLASHROM_ADDR 0x04000080u
#define FLASHROM_DATA 0x04000084u
#define GP_OUTPUT 0x040000c0u
#define DMA_CFG 0x040000c4u    /* bits 24-27: the channel a flush selects */
#define DMA_INTCFG 0x020000c4u /* 16-bit view of DMA_CFG; bit 8 enables the FIFO */
#define DMA_STATUS 0x040000c8u
#define CHAN0 0x0400001cu
#define CHAN1 0x0400003cu
#define CHAN2 0x0400005cu
#define CHAN3 0x0400007cu
/* DMA engine registers of channel n, 0 to 3. */
#define DMA_CUR_ADDR(n) (0x04030000u + 0x20u * (n))
#define DMA_NXT_ADDR(n) (0x04030004u + 0x20u * (n))
#define DMA_CUR_CNT(n) (0x04030008u + 0x20u * (n))
#define DMA_NXT_CNT(n) (0x0403000cu + 0x20u * (n))
#define SG_CUR_ADDR(n) (0x04030010u + 0x20u * (n))
#define SG_NXT_ADDR(n) (0x04030014u + 0x20u * (n))
#define SG_CUR_CNT(n) (0x04030018u + 0x20u * (n))
#define SG_NXT_CNT(n) (0x0403001cu + 0x20u * (n))
#define FEX_FUNCT 0x01010002u /* the function register */
#define DAX_CFG FEX_FUNCT     /* the same register on camera boards */
#define PLL_CONTROL_REG 0x01010020u
#define REG_16_CHEN 0x02010010u /* channel enables of multi-channel boards, bit n = channel n */
#define FEX_DIRA 0x01010006u
#define FEX_DIRB 0x01010007u

#endif
